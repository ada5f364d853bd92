import { describe, expect, it } from "vitest";
import { holdUntilRevealed, reveal, whenRevealed } from "./reveal";

function fakeRoot(layout: () => void = () => {}) {
  const laidOut: string[] = [];
  const root = {
    style: { visibility: "" },
    getBoundingClientRect() {
      laidOut.push(root.style.visibility);
      layout();
    },
  };
  return { root, laidOut };
}

const never = new Promise<never>(() => {});
const tick = () => new Promise((r) => setTimeout(r, 0));

describe("the page shell shown once its faces are in", () => {
  it("stays hidden, laid out, until the faces its layout asked for have loaded; later ones do not hold it", async () => {
    let facesIn!: () => void;
    const asked = { status: "unloaded", loaded: new Promise<void>((r) => (facesIn = r)) };
    const later = { status: "unloaded", loaded: never };
    const { root, laidOut } = fakeRoot(() => (asked.status = "loading"));
    holdUntilRevealed(root);
    expect(root.style.visibility).toBe("hidden");
    reveal([asked, later, { status: "loaded", loaded: Promise.resolve() }], 60_000);
    expect(laidOut).toEqual(["hidden"]);
    await tick();
    expect(root.style.visibility).toBe("hidden");
    facesIn();
    await whenRevealed();
    expect(root.style.visibility).toBe("");
  });

  it.each([
    ["faces that never finish", () => [{ status: "loading", loaded: never }], () => {}],
    ["faces that fail", () => [{ status: "loading", loaded: Promise.reject(new Error("bad face")) }], () => {}],
    ["no font set at all", () => undefined, () => {}],
    ["a layout that throws", () => [{ status: "loading", loaded: never }], () => { throw new Error("detached"); }],
  ])("is shown all the same with %s", async (_name, faces, layout) => {
    const { root } = fakeRoot(layout);
    holdUntilRevealed(root);
    reveal(faces(), 20);
    await whenRevealed();
    expect(root.style.visibility).toBe("");
  });

  it("changes nothing when the shell was never held, or on a second call", async () => {
    const { root, laidOut } = fakeRoot();
    await whenRevealed();
    reveal([{ status: "loading", loaded: never }], 20);
    expect(laidOut).toEqual([]);

    holdUntilRevealed(root);
    reveal([]);
    await whenRevealed();
    root.style.visibility = "shown-by-someone-else";
    reveal([]);
    await tick();
    expect(root.style.visibility).toBe("shown-by-someone-else");
    expect(laidOut).toEqual(["hidden"]);
  });
});
