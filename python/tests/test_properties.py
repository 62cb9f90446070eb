"""Properties over generated sources, with a fixed seed: check's errors are
assemble's, every position lies inside the source, and an assembled object
lists, line for line, as list_word lists its words."""
import unittest

import hoxen

from .support import generated_sources, words_of

def listed_lines(words):
    """Each word's listing text, a marker word taking the next as its value."""
    index = 0
    while index < len(words):
        following = words[index + 1] if index + 1 < len(words) else None
        line = hoxen.list_word(words[index], following, index)
        yield line
        index += 2 if following is not None and line.split()[2].startswith("LDI") else 1


class GeneratedSources(unittest.TestCase):
    def test_properties(self):
        for source in generated_sources(300):
            with self.subTest(source=source):
                result = hoxen.assemble(source)
                analysis = hoxen.analyze(source)
                self.assertEqual([d for d in analysis.diagnostics if d.severity == "error"], result.diagnostics)
                self.assertEqual((analysis.ok, analysis.words, analysis.object), (result.ok, result.words, result.object))
                places = [(d.offset, d.end_offset) for d in analysis.diagnostics]
                places += [(t.offset, t.end_offset) for t in analysis.tokens]
                places += [(s.offset, s.end_offset) for s in analysis.statements]
                for start, end in places:
                    self.assertTrue(0 <= start <= end <= len(source), (start, end))
                offsets = [t.offset for t in analysis.tokens]
                self.assertEqual(offsets, sorted(offsets))
                if result.ok:
                    self.assertEqual(words_of(result.object), result.words)
                    listing = hoxen.disassemble(result.object).splitlines()[3:]
                    self.assertEqual(listing, list(listed_lines(result.words)))
                else:
                    self.assertTrue(result.diagnostics)


if __name__ == "__main__":
    unittest.main()
