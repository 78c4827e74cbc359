"""zvdanswer as a process against the simulated modem, both on a clock
file: the rings come when the test moves the clock on, so that a call
costs no real seconds of waiting for them."""

import json
import os
import signal
import subprocess
import time
import unittest

import varkeltest
from modemdata import voice_data, zvd

CLOSING = ["ATH+VSL=0", "AT+FCLASS=0", "AT&F"]

