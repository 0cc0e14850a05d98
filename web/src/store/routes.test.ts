import { describe, expect, it } from "vitest";
import { hashToRoute, routeToHash, type Route } from "./routes";

describe("routes and address hashes", () => {
  const both: Array<[Route, string]> = [
    [{ kind: "home" }, ""],
    [{ kind: "chat" }, "#/chat"],
    [{ kind: "image" }, "#/image"],
    [{ kind: "new", cwd: null }, "#/new"],
    [{ kind: "new", cwd: "C:\\Users\\dev\\my project" }, "#/new/C%3A%5CUsers%5Cdev%5Cmy%20project"],
    [{ kind: "new", cwd: "/home/dev/a#b?c" }, "#/new/%2Fhome%2Fdev%2Fa%23b%3Fc"],
    [{ kind: "thread", sessionId: "codex:abc/def" }, "#/t/codex%3Aabc%2Fdef"],
    [{ kind: "usage" }, "#/usage"],
    [{ kind: "settings" }, "#/settings"],
  ];
  it.each(both)("%j is written as %j and read back", (route, hash) => {
    expect(routeToHash(route)).toBe(hash);
    expect(hashToRoute(hash)).toEqual(route);
  });

  it.each([
    ["", { kind: "home" }],
    ["#", { kind: "home" }],
    ["#/new/", { kind: "home" }],
    ["#/t/", { kind: "home" }],
    ["#/connect", { kind: "home" }],
    ["#/chat/", { kind: "home" }],
    ["#/CHAT", { kind: "home" }],
    ["#/unknown", { kind: "home" }],
    ["#/t/%E0%A4%A", { kind: "home" }],
    ["#/new/%", { kind: "home" }],
    ["/chat", { kind: "chat" }],
    ["##/chat", { kind: "home" }],
  ])("hash %j reads as %j", (hash, route) => {
    expect(hashToRoute(hash)).toEqual(route);
  });
});
