// @vitest-environment jsdom
import { beforeEach, describe, expect, it, vi } from "vitest";

const platform = vi.hoisted(() => ({
  mkdir: vi.fn<(path: string, options?: unknown) => Promise<null>>(),
  writeFile: vi.fn<(path: string, bytes: Uint8Array) => Promise<null>>(),
}));
vi.mock("../platform", () => ({
  fs: { mkdir: platform.mkdir, writeFile: platform.writeFile },
  convertFileSrc: (path: string) => `quillbox-file://localhost${path}`,
}));

import { documentBaseName, imageExtension, imageFileName, imageTarget, resolveImageAddress, saveImage } from "./images";

describe("image extension", () => {
  it.each([
    ["photo", "png"],
    ["Shot.JPEG", "jpeg"],
    ["截图 2024-05-12.PNG", "png"],
    ["a.b.webp", "webp"],
    ["trailing.", "png"],
    ["weird.J-P_G!", "jpg"],
    ["only.中文", "png"],
    [".gif", "gif"],
    ["", "png"],
  ])("%j is stored as .%s", (name, ext) => {
    expect(imageExtension(name)).toBe(ext);
  });
});

describe("image file names", () => {
  it("are img-, the time, four random base-36 characters and the extension", () => {
    expect(imageFileName("photo", 1715500000123, () => 0)).toBe("img-1715500000123-0000.png");
    expect(imageFileName("Shot.JPEG", 5, () => 0.999999)).toBe("img-5-zzzz.jpeg");
    expect(imageFileName("x.jpg")).toMatch(/^img-\d{13}-[0-9a-z]{4}\.jpg$/);
  });

  it("go into the .assets folder named after the document", () => {
    expect(imageTarget("/w/笔记/田野.md", "photo", 7, () => 0.5)).toEqual({
      folder: "/w/笔记/田野.assets",
      fileName: "img-7-iiii.png",
      path: "/w/笔记/田野.assets/img-7-iiii.png",
      address: "田野.assets/img-7-iiii.png",
    });
    expect(documentBaseName("/w/a.b.md")).toBe("a.b");
    expect(documentBaseName("/w/README")).toBe("README");
    expect(documentBaseName("/w/")).toBe("doc");
  });
});

describe("saving an image", () => {
  beforeEach(() => {
    platform.mkdir.mockReset().mockResolvedValue(null);
    platform.writeFile.mockReset().mockResolvedValue(null);
  });

  const png = () => new File([new Uint8Array([137, 80, 78, 71])], "Shot.JPEG", { type: "image/jpeg" });

  it("keeps an untitled document's image as a data address", async () => {
    const address = await saveImage(png(), null);
    expect(address).toBe("data:image/jpeg;base64,iVBORw==");
    expect(platform.writeFile).not.toHaveBeenCalled();
  });

  it("writes a titled document's image beside it and yields the relative address", async () => {
    const address = await saveImage(png(), "/w/游记.md");
    expect(address).toMatch(/^游记\.assets\/img-\d+-[0-9a-z]{4}\.jpeg$/);
    expect(platform.mkdir).toHaveBeenCalledWith("/w/游记.assets", { recursive: true });
    const [path, bytes] = platform.writeFile.mock.calls[0];
    expect(path).toBe(`/w/${address}`);
    expect([...bytes]).toEqual([137, 80, 78, 71]);
  });

  it("fails, writing nothing, when the folder cannot be made", async () => {
    platform.mkdir.mockRejectedValue("permission denied");
    await expect(saveImage(png(), "/w/a.md")).rejects.toBe("permission denied");
    expect(platform.writeFile).not.toHaveBeenCalled();
  });
});

describe("image address resolution", () => {
  it.each([
    ["游记.assets/img-1-abcd.png", "/w/游记.md", "quillbox-file://localhost/w/游记.assets/img-1-abcd.png"],
    ["images/%E5%9B%BE.png", "/w/a.md", "quillbox-file://localhost/w/images/图.png"],
    ["bad%E5.png", "/w/a.md", "quillbox-file://localhost/w/bad%E5.png"],
    ["https://example.org/a.png", "/w/a.md", "https://example.org/a.png"],
    ["HTTP://example.org/a.png", "/w/a.md", "HTTP://example.org/a.png"],
    ["data:image/png;base64,AAAA", "/w/a.md", "data:image/png;base64,AAAA"],
    ["blob:quillbox://localhost/123", "/w/a.md", "blob:quillbox://localhost/123"],
    ["Asset:x.png", "/w/a.md", "Asset:x.png"],
    ["images/a.png", null, "images/a.png"],
  ])("%s in %s loads from %s", (address, docPath, expected) => {
    expect(resolveImageAddress(address, docPath)).toBe(expected);
  });
});
