// The files panel against the real local server: a project file opened from the tree and from a
// link in the transcript's Markdown, a Markdown file edited and saved to disk, a change on disk
// answered by the conflict toast and its overwrite, unsaved edits kept across a reload, and the
// raw previews (image and PDF) under the server's sandboxing headers.

import { randomUUID } from "node:crypto";
import { mkdirSync, mkdtempSync, readFileSync, rmSync, utimesSync, writeFileSync } from "node:fs";
import { tmpdir } from "node:os";
import { join } from "node:path";
import type { Page, Route } from "playwright-core";
import { afterAll, beforeAll, describe, expect, it } from "vitest";
import { builtClient } from "./client";
import { launch, type Browser } from "./browser";
import { scriptedAgentEnv, startLocalServer, type LocalServer } from "./localServer";

const outDir = process.env.E2E_SCREENSHOTS ?? join(tmpdir(), "ostravine-screens");
const token = randomUUID();
let dist: string;
let proj: string;
let server: LocalServer;
let browser: Browser;
let page: Page;
let sessionId: string;

// A one-page PDF with a line of text.
function pdf(): Buffer {
  const objs = [
    "<< /Type /Catalog /Pages 2 0 R >>",
    "<< /Type /Pages /Kids [3 0 R] /Count 1 >>",
    "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 300 144] /Contents 4 0 R /Resources << /Font << /F1 5 0 R >> >> >>",
    "<< /Length 44 >>\nstream\nBT /F1 24 Tf 20 60 Td (Hello PDF) Tj ET\nendstream",
    "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>",
  ];
  let out = "%PDF-1.4\n";
  const offsets: number[] = [];
  objs.forEach((o, i) => {
    offsets.push(out.length);
    out += `${i + 1} 0 obj\n${o}\nendobj\n`;
  });
  const xref = out.length;
  out += `xref\n0 ${objs.length + 1}\n0000000000 65535 f \n${offsets.map((o) => `${String(o).padStart(10, "0")} 00000 n \n`).join("")}`;
  out += `trailer\n<< /Size ${objs.length + 1} /Root 1 0 R >>\nstartxref\n${xref}\n%%EOF\n`;
  return Buffer.from(out, "latin1");
}

async function api<T>(method: string, path: string, body?: unknown): Promise<T> {
  const res = await fetch(`${server.url}${path}`, {
    method,
    headers: { authorization: `Bearer ${token}`, "content-type": "application/json" },
    body: body === undefined ? undefined : JSON.stringify(body),
  });
  return (await res.json()) as T;
}

beforeAll(async () => {
  mkdirSync(outDir, { recursive: true });
  proj = mkdtempSync(join(tmpdir(), "ostravine-files-proj-"));
  mkdirSync(join(proj, "docs"));
  writeFileSync(join(proj, "README.md"), "# Shop\n\nSee [the guide](docs/guide.md).\n");
  writeFileSync(join(proj, "docs", "guide.md"), "# Guide\n\nStep one.\n");
  writeFileSync(join(proj, "app.ts"), "export const answer = 42;\n");
  writeFileSync(join(proj, "report.pdf"), pdf());
  dist = builtClient();
  server = await startLocalServer(token, dist, { env: scriptedAgentEnv(5) });
  const added = await api<{ project: { cwd: string } }>("POST", "/api/projects", { cwd: proj });
  proj = added.project.cwd;
  const started = await api<{ session: { sessionId: string } }>("POST", "/api/sessions", { cwd: proj, mode: "project", provider: "codex", approvalMode: "onRequest" });
  sessionId = started.session.sessionId;
  browser = await launch();
  page = await browser.context.newPage();
  await page.emulateMedia({ colorScheme: "light", reducedMotion: "reduce" });
  await page.goto(`${server.url}/?token=${token}#/t/${encodeURIComponent(sessionId)}`);
});
afterAll(async () => {
  await browser?.close();
  server?.stop();
  if (proj) rmSync(proj, { recursive: true, force: true });
});

const shot = (name: string) => page.screenshot({ path: join(outDir, `files-${name}.png`) });
const panel = () => page.getByRole("complementary", { name: "Files" });

describe("files panel", () => {
  it("opens a project file from the tree", async () => {
    await page.getByRole("button", { name: "Show files" }).first().click();
    await panel().getByRole("tree", { name: "Project files" }).getByText("docs").click();
    await panel().getByText("guide.md").waitFor();
    await shot("tree");
    await panel().getByRole("tree", { name: "Project files" }).getByText("app.ts").click();
    await panel().locator("code.file-code .sh__line").first().waitFor();
    expect(await panel().locator("code.file-code").innerText()).toContain("export const answer = 42;");
    await shot("code");
  });

  it("opens a file from a link in the transcript", async () => {
    const box = page.getByRole("textbox", { name: /Reply|Message|Ask/i }).first();
    await box.fill("Please read `docs/guide.md`");
    await box.press("Enter");
    const link = page.getByRole("link", { name: "docs/guide.md" }).last();
    await link.waitFor();
    await link.click();
    await panel().getByRole("heading", { name: "Guide" }).waitFor();
    expect(await panel().getByRole("tablist", { name: "Open files" }).getByRole("button", { name: "guide.md", exact: true }).count()).toBe(1);
  });

  it("edits a Markdown file and saves it to disk, following a link inside it", async () => {
    await panel().getByRole("button", { name: "Show files" }).click();
    await panel().getByText("README.md").click();
    await panel().getByRole("heading", { name: "Shop" }).waitFor();
    await panel().getByRole("link", { name: "the guide" }).click();
    await panel().getByRole("heading", { name: "Guide" }).waitFor();
    await panel().getByRole("tablist", { name: "Open files" }).getByRole("button", { name: "README.md", exact: true }).click();
    await panel().getByRole("radio", { name: "Source" }).click();
    const editor = panel().getByRole("textbox", { name: "Markdown source" });
    await editor.fill("# Shop\n\nEdited here.\n");
    await panel().getByRole("button", { name: "Save", exact: true }).click();
    await panel().getByRole("button", { name: "Save", exact: true }).waitFor({ state: "detached" });
    expect(readFileSync(join(proj, "README.md"), "utf8")).toBe("# Shop\n\nEdited here.\n");
  });

  it("a change on disk turns the next save into a conflict, and Overwrite saves anyway", async () => {
    await panel().getByRole("textbox", { name: "Markdown source" }).fill("# Shop\n\nMine.\n");
    writeFileSync(join(proj, "README.md"), "# Shop\n\nTheirs.\n");
    const later = new Date(Date.now() + 5000);
    utimesSync(join(proj, "README.md"), later, later);
    await panel().getByRole("button", { name: "Save", exact: true }).click();
    await page.getByText("This file changed on disk").waitFor();
    await shot("conflict");
    expect(readFileSync(join(proj, "README.md"), "utf8")).toBe("# Shop\n\nTheirs.\n");
    await page.getByRole("button", { name: "Overwrite" }).click();
    await panel().getByRole("button", { name: "Save", exact: true }).waitFor({ state: "detached" });
    expect(readFileSync(join(proj, "README.md"), "utf8")).toBe("# Shop\n\nMine.\n");
  });

  it("after a save the editor shows the saved text while the re-read is held back; an edit then saves over it, not the old text", async () => {
    const editor = panel().getByRole("textbox", { name: "Markdown source" });
    const held: Route[] = [];
    await page.route("**/api/files/read?*", (route) => void held.push(route));
    await editor.fill("# Shop\n\nSaved edit.\n");
    await panel().getByRole("button", { name: "Save", exact: true }).click();
    await panel().getByRole("button", { name: "Save", exact: true }).waitFor({ state: "detached" });
    expect(readFileSync(join(proj, "README.md"), "utf8")).toBe("# Shop\n\nSaved edit.\n");
    expect(await editor.inputValue()).toBe("# Shop\n\nSaved edit.\n");
    // A keystroke before the file is read again starts from the saved text and its time: the save
    // that follows meets no conflict, so no "Overwrite" could put the old text back.
    await editor.press("End");
    await editor.pressSequentially("More.");
    expect(await editor.inputValue()).toBe("# Shop\n\nSaved edit.\nMore.");
    await panel().getByRole("button", { name: "Save", exact: true }).click();
    await panel().getByRole("button", { name: "Save", exact: true }).waitFor({ state: "detached" });
    expect(readFileSync(join(proj, "README.md"), "utf8")).toBe("# Shop\n\nSaved edit.\nMore.");
    // The reads after both saves were held back all along.
    expect(held.length).toBeGreaterThanOrEqual(2);
    for (const route of held.splice(0)) await route.continue();
    await page.unroute("**/api/files/read?*");
    await panel().getByRole("textbox", { name: "Markdown source" }).fill("# Shop\n\nMine.\n");
    await panel().getByRole("button", { name: "Save", exact: true }).click();
    await panel().getByRole("button", { name: "Save", exact: true }).waitFor({ state: "detached" });
  });

  it("keeps unsaved edits across a reload", async () => {
    await panel().getByRole("textbox", { name: "Markdown source" }).fill("# Shop\n\nNot saved yet.\n");
    page.once("dialog", (d) => void d.accept());
    await page.reload();
    // The panel stays open across the reload (a kept preference).
    await panel().waitFor();
    await panel().getByText("README.md").click();
    const editor = panel().getByRole("textbox", { name: "Markdown source" });
    await editor.waitFor();
    expect(await editor.inputValue()).toBe("# Shop\n\nNot saved yet.\n");
    expect(readFileSync(join(proj, "README.md"), "utf8")).toBe("# Shop\n\nMine.\n");
    await shot("kept-draft");
  });

  it("shows a PDF through the raw address", async () => {
    await panel().getByRole("button", { name: "Show files" }).click();
    await panel().getByText("report.pdf").click();
    const frame = panel().locator('iframe[title="report.pdf"]');
    await frame.waitFor();
    const src = await frame.getAttribute("src");
    const headers = await page.evaluate(async (u) => {
      const r = await fetch(u!, { credentials: "include" });
      return { status: r.status, type: r.headers.get("content-type"), csp: r.headers.get("content-security-policy"), nosniff: r.headers.get("x-content-type-options") };
    }, src);
    expect(headers).toMatchObject({ status: 200, type: "application/pdf", nosniff: "nosniff" });
    // The PDF viewer does not run sandboxed; the PDF's policy keeps scripts off instead.
    expect(headers.csp).toContain("script-src 'none'");
    await page.waitForTimeout(2500);
    await shot("pdf");
  });
});
