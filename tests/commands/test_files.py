"""Deleting files from the File menu, in tmux."""

import os
import unittest

from commandcase import CommandCase

CONFIRM = "Delete this file ?"


class DeleteFiles(CommandCase):

    def open_delete(self, t):
        t.keys("M-f")
        t.wait_for("Delete a file")
        t.keys("f")
        t.wait_for("Delete a File")
        return t

    def test_deletes_one_by_one_until_cancelled(self):
        for name in ("a.zvd", "B.ZVD", "c.voc", "keep.zvd"):
            self.write(name, b"x" * 100)
        t = self.open_delete(self.start())
        t.text("a.zvd")
        t.keys("Enter")
        s = t.wait_for(CONFIRM)
        self.assertIn("You selected: a.zvd", s)
        self.assertIn("Confirmation!", s)
        t.keys("o")
        # The next round lists the files of the deleted one's kind.
        s = t.wait_for("*.zvd")
        self.assertFalse(os.path.exists(self.path("a.zvd")))
        self.assertIn("B.ZVD", s)
        self.assertNotIn("c.voc", s)
        # Cancel in the confirmation keeps the file and the kind.
        t.text("keep.zvd")
        t.keys("Enter")
        t.wait_for(CONFIRM)
        t.keys("Enter")        # the focus starts on Cancel
        t.wait_gone(CONFIRM)
        s = t.wait_for("Delete a File")
        self.assertIn("*.zvd", s)
        self.assertTrue(os.path.exists(self.path("keep.zvd")))
        # Case-insensitive names.
        t.text("b.zvd")
        t.keys("Enter")
        t.wait_for("You selected: B.ZVD")
        t.keys("o")
        t.wait_gone(CONFIRM)
        t.wait_for("Delete a File")
        self.assertFalse(os.path.exists(self.path("B.ZVD")))
        t.keys("Escape")
        t.wait_gone("Delete a File")
        self.assertEqual(sorted(os.listdir(self.dir)), [".home", "c.voc", "keep.zvd", "ref"])

    def test_a_file_gone_before_the_confirmation_is_reported(self):
        self.write("old.voc", b"x")
        t = self.open_delete(self.start())
        t.text("old.voc")
        t.keys("Enter")
        t.wait_for(CONFIRM)
        os.remove(self.path("old.voc"))
        t.keys("o")
        self.error_box(t, "Cannot delete", "old.voc", "No such file or directory")
        t.wait_for("Delete a File")
        t.keys("Escape")
        t.wait_gone("Delete a File")


if __name__ == "__main__":
    unittest.main()
