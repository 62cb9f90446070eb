// The largest source the page takes in, in UTF-8 bytes, from a link, an
// opened file or the editor. A check takes from a few times to a hundred
// times a source's size of the module's memory, which cannot grow past
// 2 GiB: at this size the most demanding sources (a mistake on every short
// line) already run out of it, which the page reports.
export const SOURCE_LIMIT = 16 * 1024 * 1024;
export const SOURCE_LIMIT_TEXT = '16 MiB';
