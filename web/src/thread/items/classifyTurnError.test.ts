import { describe, expect, it } from "vitest";
import { classifyTurnError, turnErrorMessages } from "./classifyTurnError";
import { lastOutputLine } from "./lastOutputLine";

describe("classifyTurnError", () => {
  it.each([
    ["Invalid image data at input[3].content", false, "image", "compact", turnErrorMessages.image],
    ["THE PAYLOAD COULD NOT BE DECODED", false, "image", "compact", turnErrorMessages.image],
    ["payload could not be decoded", true, "image", "none", turnErrorMessages.ownImage],
    ["Provider-private history is incompatible with this model", false, "reasoning", "fresh", turnErrorMessages.reasoning],
    ["reasoning replay item 4 has no provider attribution", true, "reasoning", "fresh", turnErrorMessages.reasoning],
  ] as const)("%s (own images %s)", (text, ownImages, kind, remedy, message) => {
    expect(classifyTurnError(text, { ownImages })).toEqual({ kind, remedy, message });
  });

  it.each([
    ["invalid image data at input"],
    ["reasoning replay item\n has no provider attribution"],
    ["rate limited"],
    [null],
  ])("%j is no class", (text) => {
    expect(classifyTurnError(text)).toBeNull();
  });
});

describe("lastOutputLine", () => {
  it.each([
    ["a\n  b  \n\n", "b"],
    ["\u001b[32mok\u001b[0m\r\n", "ok"],
    [" \n ", null],
    [null, null],
  ])("%j", (text, line) => {
    expect(lastOutputLine(text)).toBe(line);
  });
});
