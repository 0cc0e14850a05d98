import { act, cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, beforeAll, describe, expect, it, vi } from "vitest";
import type { OutputPage } from "../../api/client";
import type { ThreadItem } from "../../fold/types";
import { renderWithController, installLayoutStubs } from "../testing/harness";
import { DiffView } from "./DiffView";
import { FilesChanged, fileChanges } from "./FilesChanged";
import { OutputViewer } from "./OutputViewer";
import { formatBytes, storedOutput, type StoredOutput } from "./storedOutput";

beforeAll(installLayoutStubs);
afterEach(cleanup);

const MiB = 1024 * 1024;
const stored = (byteLen: number | undefined, availability = "available"): StoredOutput => ({
  sessionId: "m1",
  itemId: "call-1",
  ref: { id: "out-1", byteLen, availability },
});

/** A server log of the given size served in pages of the given size. */
function pagedLog(size: number, pageSize: number) {
  return vi.fn(async (_s: string, _i: string, _o: string, offset = 0): Promise<OutputPage> => {
    const length = Math.min(pageSize, size - offset);
    return { content: `[${offset}]`, encoding: "utf8", offsetBytes: offset, byteLen: length, eof: offset + length >= size };
  });
}

async function click(name: string) {
  await act(async () => {
    fireEvent.click(screen.getByRole("button", { name }));
  });
}

describe("OutputViewer", () => {
  it("pages through a stored log 4 MiB per click until its end", async () => {
    const readOutput = pagedLog(10_000_000, MiB);
    renderWithController(<OutputViewer text="preview" truncated stored={stored(10_000_000)} />, { readOutput });
    expect(screen.getByText("Output was trimmed here; the full log is 9.5 MB.")).toBeTruthy();
    await click("Show full output");
    expect(readOutput.mock.calls.map((call) => call[3])).toEqual([0, MiB, 2 * MiB, 3 * MiB]);
    expect(readOutput.mock.calls[0].slice(0, 3)).toEqual(["m1", "call-1", "out-1"]);
    expect(screen.getByText("Showing the first 4.0 MB of 9.5 MB.")).toBeTruthy();
    expect(screen.queryByText(/preview/)).toBeNull();
    await click("Show more");
    await click("Show more");
    expect(readOutput).toHaveBeenCalledTimes(10);
    expect(screen.queryByText(/Showing the first/)).toBeNull();
    expect(screen.queryByRole("button")).toBeNull();
    expect(screen.getByText(/^\[0\]\[1048576\]/).textContent).toContain("[9437184]");
  });

  it.each([
    ["an unavailable log", stored(500, "unavailable")],
    ["no reference", null],
  ])("points to the agent's session for %s, without a button", (_, ref) => {
    renderWithController(<OutputViewer text="x" truncated stored={ref} />);
    expect(screen.getByText("Output was trimmed here; the full log is in the Muse session.")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
  });

  it("stands in for binary pages and keeps Show more after an empty page that is not the end", async () => {
    const pages: OutputPage[] = [
      { content: "AAEC", encoding: "base64", offsetBytes: 0, byteLen: 3, eof: false },
      { content: "", encoding: "utf8", offsetBytes: 3, byteLen: 0, eof: false },
      { content: "tail", encoding: "utf8", offsetBytes: 3, byteLen: 4, eof: true },
    ];
    const readOutput = vi.fn(async (..._args: unknown[]) => pages.shift() as OutputPage);
    renderWithController(<OutputViewer text="x" truncated stored={stored(undefined)} />, { readOutput });
    await click("Show full output");
    expect(readOutput).toHaveBeenCalledTimes(2);
    expect(screen.getByText("[binary output]")).toBeTruthy();
    expect(screen.getByText("Showing the first 3 B.")).toBeTruthy();
    await click("Show more");
    expect(readOutput.mock.calls.at(-1)?.[3]).toBe(3);
    expect(screen.getByText("[binary output]tail")).toBeTruthy();
    expect(screen.queryByRole("button")).toBeNull();
  });

  it.each([
    ["starts before the offset asked for", (offset: number) => ({ offsetBytes: 0, byteLen: Math.min(offset, 5) })],
    ["restates the page already read", (offset: number) => ({ offsetBytes: Math.max(0, offset - 5), byteLen: 5 })],
  ])("stops, keeping Show more, when a page %s", async (_label, shape) => {
    let asked = 0;
    const readOutput = vi.fn(async (_s: string, _i: string, _o: string, offset = 0): Promise<OutputPage> => {
      if (++asked > 10) throw new Error("the same page was asked for again and again");
      const at = offset === 0 ? { offsetBytes: 0, byteLen: 5 } : shape(offset);
      return { content: `[${at.offsetBytes}]`, encoding: "utf8", ...at, eof: false };
    });
    renderWithController(<OutputViewer text="x" truncated stored={stored(100)} />, { readOutput });
    await click("Show full output");
    expect(readOutput.mock.calls.map((call) => call[3])).toEqual([0, 5]);
    expect(screen.getByText("[0]")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Show more" })).toBeTruthy();
  });

  it("keeps its text after a failed page and offers the button again", async () => {
    const readOutput = vi.fn(async () => {
      throw new Error("gone away");
    });
    renderWithController(<OutputViewer text="first lines" truncated stored={stored(2048)} />, { readOutput });
    await click("Show full output");
    expect(screen.getByText("gone away").className).toContain("danger");
    expect(screen.getByText("first lines")).toBeTruthy();
    expect(screen.getByRole("button", { name: "Show full output" })).toBeTruthy();
  });

  it("drops colour sequences and draws nothing for blank output", () => {
    const { container, rerender } = renderWithController(<OutputViewer text={"\u001b[31mred\u001b[0m done  \n"} label="Output" />);
    expect(container.querySelector("pre")?.textContent).toBe("red done");
    expect(screen.getByText("Output")).toBeTruthy();
    rerender(<OutputViewer text={" \n\t"} />);
    expect(container.textContent).toBe("");
  });

  it("builds a stored reference only for truncated items with a string id", () => {
    const item = { itemId: "i", truncated: true, outputRef: { id: "o", byteLen: 5 } };
    expect(storedOutput(item, "m1")).toEqual({ sessionId: "m1", itemId: "i", ref: { id: "o", byteLen: 5 } });
    expect(storedOutput(item, null)).toBeNull();
    expect(storedOutput({ ...item, truncated: false }, "m1")).toBeNull();
    expect(storedOutput({ ...item, outputRef: { id: 5 } }, "m1")).toBeNull();
    expect([formatBytes(1023), formatBytes(1536), formatBytes(10_000_000)]).toEqual(["1023 B", "2 KB", "9.5 MB"]);
  });
});

const edit = (itemId: string, path: string | undefined, oldText: string, newText: string): ThreadItem => ({
  itemId,
  kind: "toolCall",
  status: "completed",
  revision: 1,
  tool: "edit",
  args: JSON.stringify({ ...(path ? { path } : {}), old_string: oldText, new_string: newText }),
});

describe("diff views", () => {
  it("groups a turn's diffs by file and gives pathless edits a chip of their own", () => {
    const entries = [edit("a", "src/a.ts", "x", "y"), edit("b", undefined, "p", "q"), edit("c", "src/a.ts", "", "z\nw")];
    const changes = fileChanges(entries);
    expect(changes.map((c) => [c.path, c.added, c.removed, c.diffs.length])).toEqual([
      ["src/a.ts", 3, 2, 2],
      ["file", 1, 1, 1],
    ]);
    renderWithController(<FilesChanged entries={entries} />);
    expect(screen.getByText("Files changed")).toBeTruthy();
    expect(screen.getByText("a.ts").closest("button")?.getAttribute("title")).toBe("src/a.ts");
  });

  it("shows a chip's combined diff and its Open file action on pointing", async () => {
    const openFile = vi.fn();
    const entries = [edit("a", "src/a.ts", "x", "y"), edit("c", "src/a.ts", "k", "z")];
    renderWithController(<FilesChanged entries={entries} sessionId="m1" />, { openFile }, {
      sessions: { m1: { sessionId: "m1", cwd: "/srv/app" } as never },
    });
    fireEvent.pointerEnter(screen.getByText("a.ts").closest("button") as HTMLElement);
    const diff = await screen.findByRole("group", { name: "Diff" });
    expect([...diff.children].map((row) => [row.getAttribute("data-kind"), row.textContent])).toEqual([
      ["del", "-x"],
      ["add", "+y"],
      ["meta", " ..."],
      ["del", "-k"],
      ["add", "+z"],
    ]);
    fireEvent.click(screen.getByRole("button", { name: "Open file" }));
    expect(openFile).toHaveBeenCalledWith("m1", "src/a.ts");
  });

  it("draws a diff line's markup as text", () => {
    const { container } = renderWithController(
      <DiffView rows={[{ kind: "add", text: "</span><img src=x onerror=alert(1)>" }, { kind: "ctx", text: "" }]} language="ts" />,
    );
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toContain("</span><img src=x onerror=alert(1)>");
  });

  it("draws nothing without changed files", () => {
    const { container } = renderWithController(<FilesChanged entries={[{ itemId: "r", kind: "reasoning", status: "completed", revision: 1 }]} />);
    expect(container.textContent).toBe("");
  });
});
