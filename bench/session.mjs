// Imported first by every benchmark that starts the app: outside a private
// D-Bus session it runs the benchmark again inside one (tests/private-session.sh),
// with an unlocked keyring, so the app never waits on the desktop's keyring.
import { spawnSync } from "node:child_process";
import { fileURLToPath } from "node:url";

if (!process.env.QUILLBOX_IN_TEST_SESSION || !process.env.DBUS_SESSION_BUS_ADDRESS) {
  const script = fileURLToPath(new URL("../tests/private-session.sh", import.meta.url));
  const run = spawnSync("bash", [script, process.execPath, ...process.argv.slice(1)], { stdio: "inherit" });
  process.exit(run.status ?? 1);
}
