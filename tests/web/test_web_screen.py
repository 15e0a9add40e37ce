"""The page loads and its canvas shows the editor's screens pixel for pixel
as the native editor's window does: the first screen, the pull-down menus
that keys open and Escape closes, and one a click opens, with the mouse
pointer where the page's pointer is."""

import unittest

from web_fixture import ESCAPE, WebTest, native_screen, native_screens


class Screen(WebTest):
    def test_first_screen_is_the_native_one(self):
        size = self.page.evaluate("(c => [c.width, c.height])(document.getElementById('screen'))")
        self.assertEqual(size, [640, 350])
        self.assertSameScreen(self.page.canvas(), native_screen(self.dir), "the first screen")

    def test_keys_open_the_menus_and_escape_closes_them(self):
        menus = (("f", "File"), ("n", "Sound"), ("c", "Scope"), ("b", "Block"), ("o", "Options"))
        # The native editor gets every key so far, each screen from a run of its own.
        pressed = [k for key, _ in menus for k in (key, ESCAPE)]
        native = native_screens(self.dir, [pressed[:n] for n in range(1, len(pressed) + 1)])
        first = self.page.canvas()
        for i, (key, menu) in enumerate(menus):
            with self.subTest(menu):
                self.web_keys([key])
                shown = self.page.canvas()
                self.assertNotEqual(shown.rgb, first.rgb, "the %s menu opens" % menu)
                self.assertSameScreen(shown, native[2 * i], "the %s menu" % menu)
                self.web_keys([ESCAPE])
                self.assertSameScreen(self.page.canvas(), native[2 * i + 1], "the %s menu closed" % menu)

    def test_a_click_on_the_bar_opens_a_menu_under_the_pointer(self):
        before = self.page.frames_painted()
        self.page.click(20, 21)  # on "File"
        self.page.wait_painted(before)
        self.assertSameScreen(self.page.canvas(), native_screen(self.dir, keys=["f"], pointer=(20, 21)),
                              "the File menu opened by the mouse")


if __name__ == "__main__":
    unittest.main(verbosity=2)
