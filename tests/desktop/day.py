"""A day of the scripted daemon, as scenario files for `testd`: the demo's network, signed out,
then signed in, with this device's sign-in expiring in 13 days, 2 days and within a day, then
stopped by the user."""

import copy
import datetime
import json
import os

EXIT_NODE_ID = "nrRquLvpGv3CNTRL"
EXIT_NODE_NAME = "exit-frankfurt-hetzner"
NETWORK = "lindqvist-studio.example"
DEVICE = "andrea-rossi-thinkpad-x1-carbon"


def _demo(root, name):
    with open(os.path.join(root, "scripts", "demo", name + ".json"), encoding="utf-8") as f:
        return json.load(f)


class Day:
    def __init__(self, root):
        self.connected_file = _demo(root, "connected")
        self.needs_login_file = _demo(root, "needs-login")
        self.login_url = self.needs_login_file["loginUrl"]

    def needs_login(self):
        scenario = copy.deepcopy(self.needs_login_file)
        scenario.pop("selfKeyExpiresInHours", None)
        return scenario

    def connected(self, expires_in_hours=None, prefs=True):
        """Signed in and running; without `prefs` the daemon keeps the preferences it has (an
        exit node chosen meanwhile stays)."""
        scenario = copy.deepcopy(self.connected_file)
        scenario["loginUrl"] = self.login_url
        scenario.pop("selfKeyExpiresInHours", None)
        if expires_in_hours is not None:
            # A fixed instant, so that reading the file again does not move the expiry (which
            # would count as a new sign-in and start the notices over).
            at = datetime.datetime.now(datetime.timezone.utc) + datetime.timedelta(
                hours=expires_in_hours)
            scenario["status"]["Self"]["KeyExpiry"] = at.strftime("%Y-%m-%dT%H:%M:%SZ")
        if prefs:
            scenario["prefs"]["WantRunning"] = True
        else:
            scenario.pop("prefs", None)
        return scenario

    def stopped(self):
        """What the daemon reports once the user has disconnected."""
        scenario = self.connected(prefs=False)
        scenario["status"]["BackendState"] = "Stopped"
        return scenario
