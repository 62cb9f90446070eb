"""What the tests share: object files built by hand from the documented layout."""
import struct

MAGIC = b"HOXENOBJ"


def object_file(words, count=None, version=1, ext_count=0, tail=b""):
    """The header (magic, version, code count, ext count), the words, then tail."""
    count = len(words) if count is None else count
    header = MAGIC + struct.pack("<III", version, count, ext_count)
    return header + struct.pack(f"<{len(words)}I", *words) + tail


def words_of(image):
    """The code words after the 20-byte header."""
    return list(struct.unpack_from(f"<{(len(image) - 20) // 4}I", image, 20))

