"""Answer calls from the main program's Play menu, in tmux: the window's
states, a call answered and its message kept in the folder varkel runs in
and listed by the file dialog; and the port lock that keeps varkel off a
modem another program holds."""

import json
import os
import time
import unittest

import varkeltest
from modemdata import voice_data, zvd
from varkelapp import BANNER, MENU_BAR, VarkelCase, config_bytes

CLOSING = ["ATH+VSL=0", "AT+FCLASS=0", "AT&F"]

