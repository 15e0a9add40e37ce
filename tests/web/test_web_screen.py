"""The page loads and its canvas shows the editor's screens pixel for pixel
as the native editor does: the first screen, and the pull-down menus that
keys open and Escape closes."""

import unittest

from web_fixture import ESCAPE, WebTest, native_screen


class Screen(WebTest):
    def test_first_screen_is_the_native_one(self):
        size = self.page.evaluate("(c => [c.width, c.height])(document.getElementById('screen'))")
        self.assertEqual(size, [640, 350])
        self.assertSameScreen(self.page.canvas(), native_screen(self.dir), "the first screen")

    def test_keys_open_the_menus_and_escape_closes_them(self):
        first = self.page.canvas()
        pressed = []  # every key so far: the native editor gets them all
        for key, menu in (("f", "File"), ("n", "Sound"), ("c", "Scope"), ("b", "Block"), ("o", "Options")):
            with self.subTest(menu):
                self.web_keys([key])
                pressed.append(key)
                shown = self.page.canvas()
                self.assertNotEqual(shown.rgb, first.rgb, "the %s menu opens" % menu)
                self.assertSameScreen(shown, native_screen(self.dir, keys=pressed), "the %s menu" % menu)
                self.web_keys([ESCAPE])
                pressed.append(ESCAPE)
                self.assertSameScreen(self.page.canvas(), native_screen(self.dir, keys=pressed),
                                      "the %s menu closed" % menu)

if __name__ == "__main__":
    unittest.main(verbosity=2)
