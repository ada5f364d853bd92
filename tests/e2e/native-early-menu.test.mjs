// Menu items chosen before the page listens for them (its code loads after
// the window's first frame, and a reloading page listens again) wait in the
// native shell and reach the page once it listens, in the order chosen.
import { test } from "node:test";
import assert from "node:assert/strict";
import { launchApp, waitFor } from "./harness.mjs";

const settingsOpen = () => !!document.querySelector(".settings");

test("menu items chosen while the page does not listen reach it once it does", async () => {
  const app = await launchApp();
  try {
    // The page's listeners are gone, as between a page going and the next one listening.
    await app.evaluate(async () => (await window.__quillboxBridge).resetListeners());
    await app.chooseMenuItem("menu-settings");
    await app.chooseMenuItem("fmt:h1");
    // A later menu round trip has come back, and the settings have not opened: the item is held.
    await app.request("test", "menuBar", {});
    assert.equal(await app.evaluate(settingsOpen), false);

    await app.listen("menu-settings");
    await waitFor(() => app.evaluate(settingsOpen), { what: "the settings panel, once the page listens" });
    assert.equal((await app.events("menu-format")).length, 0, "an item for another event still waits for its listener");
    await app.listen("menu-format");
    await waitFor(async () => (await app.events("menu-format")).length === 1, { what: "the held format item" });
    assert.equal((await app.events("menu-format"))[0].payload, "h1");
    assert.equal((await app.events("menu-settings")).length, 1, "each held item is delivered once");
  } finally {
    await app.close();
  }
});
