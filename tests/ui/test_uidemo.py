"""The UI framework in a real terminal: the test program uidemo in tmux."""

import os
import unittest

from varkeltest import TempDirCase, Tmux, test_program, wait_until


class UiDemoCase(TempDirCase):
    width, height = 80, 25

    def setUp(self):
        super().setUp()
        os.makedirs(self.path("Sub"))
        self.write("a.txt", b"x")
        self.write("Sub/b.TXT", b"yy")
        self.write("other.dat", b"z")
        self.tmux = Tmux(["env", "TERM=tmux-256color", test_program("uidemo")], cwd=self.dir,
                         env=self.env, width=self.width, height=self.height)
        self.addCleanup(self.tmux.close)
        self.tmux.wait_for("F2 Dialog")

    def click(self, x, y):
        """A left click in the terminal's mouse encoding (press, release),
        sent at once: a press held long on a loaded machine would repeat."""
        self.tmux.text("".join("\x1b[M" + chr(32 + button) + chr(33 + x) + chr(33 + y)
                               for button in (0, 3)))

    def row(self, y):
        return self.tmux.screen().splitlines()[y]

    def quit(self):
        self.tmux.keys("M-x")
        return self.tmux.wait_for("uidemo ended after")


class MenuTest(UiDemoCase):
    def test_f10_opens_the_bar_and_arrows_walk_it(self):
        self.tmux.keys("F10")
        self.tmux.keys("Right")
        self.tmux.keys("Down")
        self.tmux.wait_for("Message    Ctrl-F1")
        self.tmux.keys("m")
        self.tmux.wait_for("Hello from the message box.")
        self.tmux.keys("Enter")
        self.tmux.wait_gone("Hello from the message box.")

    def test_alt_letter_opens_a_menu_and_its_hot_letter_chooses(self):
        self.tmux.keys("M-t")
        self.tmux.wait_for("Scroller        F4")
        self.tmux.keys("c")
        screen = self.tmux.wait_for("Really go on?")
        self.assertIn("Confirm", screen)
        self.tmux.keys("Tab")
        self.tmux.keys("Enter")
        self.tmux.wait_for("Last answer: No")

    def test_disabled_entry_cannot_be_chosen(self):
        self.tmux.keys("M-f")
        self.tmux.wait_for("Disabled")
        self.tmux.keys("d")
        self.tmux.keys("Escape")
        self.tmux.wait_gone("Disabled")
        self.assertNotIn("Last answer", self.tmux.screen())

    def test_mouse_opens_a_menu_and_chooses_an_entry(self):
        x = self.row(0).index("Test")
        self.click(x, 0)
        screen = self.tmux.wait_for("Message    Ctrl-F1")
        y = next(i for i, line in enumerate(screen.splitlines()) if "Message    Ctrl-F1" in line)
        self.click(screen.splitlines()[y].index("Message"), y)
        self.tmux.wait_for("Hello from the message box.")

    def test_ctrl_function_key_issues_the_entry_command(self):
        self.tmux.keys("C-F1")
        self.tmux.wait_for("Hello from the message box.")
        self.tmux.keys("Escape")
        self.tmux.wait_gone("Hello from the message box.")


class DialogTest(UiDemoCase):
    def test_radio_buttons_scroll_bar_and_input_line(self):
        self.tmux.keys("F2")
        self.tmux.wait_for("Test Dialog")
        self.tmux.keys("Down")        # radio buttons: Green
        self.tmux.keys("Tab")         # the input line
        self.tmux.text("hello")
        self.tmux.keys("Tab")         # the volume bar
        self.tmux.keys("Right")
        self.tmux.keys("Right")
        self.tmux.keys("Enter")
        self.tmux.wait_for("Last answer: OK colour 1 volume 12 name hello")

    def test_escape_cancels_and_the_history_keeps_confirmed_text(self):
        self.tmux.keys("F2")
        self.tmux.wait_for("Test Dialog")
        self.tmux.keys("Tab")
        self.tmux.text("first")
        self.tmux.keys("Enter")
        self.tmux.wait_for("name first")
        self.tmux.keys("F2")
        self.tmux.wait_for("Test Dialog")
        self.tmux.keys("Tab")
        self.tmux.keys("Down")        # opens the history list
        self.tmux.wait_for("first")
        self.tmux.keys("Enter")
        self.tmux.keys("Escape")
        self.tmux.wait_for("Last answer: Cancel")

    def test_mouse_on_radio_button_and_scroll_bar_arrow(self):
        self.tmux.keys("F2")
        screen = self.tmux.wait_for("Test Dialog")
        lines = screen.splitlines()
        y = next(i for i, line in enumerate(lines) if "Blue" in line)
        self.click(lines[y].index("Blue"), y)
        # Each click is seen on the screen before the next one goes out.
        wait_until(lambda: "(•) Blue" in self.row(y), what="Blue chosen")
        y = next(i for i, line in enumerate(lines) if "►" in line and "◄" in line)
        self.click(lines[y].index("◄"), y)
        wait_until(lambda: self.row(y) != lines[y], what="the bar moved")
        self.tmux.keys("Enter")
        self.tmux.wait_for("Last answer: OK colour 2 volume 9")


class FileDialogTest(UiDemoCase):
    def test_moves_between_directories_and_chooses_a_file(self):
        self.tmux.keys("F3")
        screen = self.tmux.wait_for("Open a File")
        self.assertIn("a.txt", screen)
        self.assertNotIn("other.dat", screen)
        self.assertIn("Sub/", screen)
        self.tmux.text("sub")
        self.tmux.keys("Enter")
        screen = self.tmux.wait_for("b.TXT")
        self.assertIn(os.path.join(self.dir, "Sub") + "/*.TXT", screen)
        self.tmux.keys("Tab")         # to the list: b.TXT is focused and shown in the line
        self.tmux.keys("Enter")
        self.tmux.wait_for("Last answer: File " + os.path.join(self.dir, "Sub", "b.TXT")[:40])

    def test_invalid_directory_is_reported_and_the_dialog_stays(self):
        self.tmux.keys("F3")
        self.tmux.wait_for("Open a File")
        self.tmux.text("nowhere/x.txt")
        self.tmux.keys("Enter")
        self.tmux.wait_for("Invalid drive or directory.")
        self.tmux.keys("Enter")
        self.tmux.wait_gone("Invalid drive or directory.")
        self.assertIn("Open a File", self.tmux.screen())
        self.tmux.keys("Escape")
        self.tmux.wait_for("Last answer: Cancel")


class WindowTest(UiDemoCase):
    def test_window_scrolls_and_closes_with_alt_f3(self):
        self.tmux.keys("F4")
        screen = self.tmux.wait_for("Numbers")
        self.assertIn("Line 1 ", screen)
        self.tmux.keys("PageDown")
        screen = self.tmux.wait_for("Line 11 ")
        self.assertNotIn("Line 1 ", screen)
        self.tmux.keys("C-PageDown")
        self.tmux.wait_for("Line 200")
        self.tmux.keys("M-F3")
        self.tmux.wait_gone("Numbers")

    def test_close_icon_closes_the_window(self):
        self.tmux.keys("F4")
        screen = self.tmux.wait_for("Numbers")
        y = next(i for i, line in enumerate(screen.splitlines()) if "Numbers" in line)
        self.click(screen.splitlines()[y].index("■"), y)
        self.tmux.wait_gone("Numbers")


class ResizeTest(UiDemoCase):
    def test_screen_follows_the_terminal_size(self):
        self.tmux._tmux("resize-window", "-t", "t", "-x", "100", "-y", "30")
        deadline_screen = None
        for _ in range(100):
            lines = self.tmux.screen().splitlines()
            if len(lines) >= 30 and "F2 Dialog" in lines[29]:
                deadline_screen = lines
                break
            import time
            time.sleep(0.05)
        self.assertIsNotNone(deadline_screen, self.tmux.screen())
        self.assertEqual(len(deadline_screen[1]), 100)
        self.assertTrue(deadline_screen[28].endswith("▒"))
        # The dialog opens centred on the new desktop.
        self.tmux.keys("F2")
        screen = self.tmux.wait_for("Test Dialog")
        top = next(line for line in screen.splitlines() if "Test Dialog" in line)
        self.assertEqual(top.index("╔"), (100 - 50) // 2)


class SuspendTest(UiDemoCase):
    def test_child_program_owns_the_terminal_and_the_screen_comes_back(self):
        self.tmux.keys("F4")
        self.tmux.wait_for("Numbers")
        self.tmux.keys("F7")
        screen = self.tmux.wait_for("child owns the terminal")
        self.assertNotIn("Numbers", screen)
        self.tmux.keys("Enter")
        screen = self.tmux.wait_for("Numbers")
        self.assertIn("F2 Dialog", screen)
        self.assertNotIn("child owns the terminal", screen)
        self.tmux.keys("M-F3")          # keys work again
        self.tmux.wait_gone("Numbers")


class QuitTest(UiDemoCase):
    def test_alt_x_ends_and_idle_ran_meanwhile(self):
        import time
        time.sleep(0.5)
        screen = self.quit()
        count = int(screen.split("uidemo ended after")[1].split()[0])
        self.assertGreater(count, 0)


if __name__ == "__main__":
    unittest.main()
