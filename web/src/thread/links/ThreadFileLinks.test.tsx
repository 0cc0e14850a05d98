import { cleanup, fireEvent, screen } from "@testing-library/react";
import { afterEach, describe, expect, it, vi } from "vitest";
import { MessageMarkdown } from "../markdown/MessageMarkdown";
import { renderWithController } from "../testing/harness";
import { ThreadFileLinks } from "./ThreadFileLinks";

afterEach(cleanup);

const sessions = {
  m1: { sessionId: "m1", cwd: "/srv/app" } as never,
  chat: { sessionId: "chat", cwd: null } as never,
};

function renderIn(sessionId: string, withFiles = true) {
  const openFile = withFiles ? vi.fn() : undefined;
  const client = { fileUrl: (cwd: string, path: string) => `http://127.0.0.1:9/api/files/raw?cwd=${cwd}&path=${path}` };
  const view = renderWithController(
    <ThreadFileLinks sessionId={sessionId}>
      <MessageMarkdown text="[main](/srv/app/src/main.ts#L3) ![shot](docs/a.png)" />
    </ThreadFileLinks>,
    { openFile, client },
    { sessions },
  );
  return { ...view, openFile };
}

describe("ThreadFileLinks", () => {
  it("opens project files in the files panel and loads project images from the server", () => {
    const { openFile, container } = renderIn("m1");
    fireEvent.click(screen.getByText("main"));
    expect(openFile).toHaveBeenCalledWith("m1", "src/main.ts", { start: 3, end: 3 });
    expect(container.querySelector("img")?.getAttribute("src")).toBe("http://127.0.0.1:9/api/files/raw?cwd=/srv/app&path=docs/a.png");
  });

  it.each([
    ["a thread without a project folder", "chat", true],
  ])("leaves the Markdown of %s plain", (_, sessionId, withFiles) => {
    const { container } = renderIn(sessionId, withFiles);
    expect(container.querySelector("a")).toBeNull();
    expect(container.querySelector("img")).toBeNull();
    expect(container.textContent).toBe("main shot");
  });
});
