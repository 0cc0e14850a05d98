import { describe, expect, it } from "vitest";
import type { DirectoryListing } from "../controller/actions";
import { chosenText, folderOptions, folderTarget } from "./add/folderOptions";
import { baseFolder, cloneUrl, isPathLike, parentFolder, repoName, samePath, splitPath } from "./paths";

describe("path texts", () => {
  it.each([
    ["/", true],
    ["~/", true],
    ["~\\", true],
    ["D:\\", true],
    ["d:/x", true],
    ["\\\\server\\share", true],
    ["~", false],
    ["D:", false],
    ["code", false],
    ["acme/tool", false],
  ])("isPathLike(%j) is %s", (text, expected) => {
    expect(isPathLike(text)).toBe(expected);
  });

  it.each([
    ["/home/u/co", { directory: "/home/u/", leaf: "co", separator: "/" }],
    ["D:\\Projects\\", { directory: "D:\\Projects\\", leaf: "", separator: "\\" }],
    ["name", { directory: "", leaf: "name", separator: "/" }],
  ])("splitPath(%j)", (text, expected) => {
    expect(splitPath(text)).toEqual(expected);
  });

  it.each([
    ["/home/u/work/app", "/home/u/work/"],
    [" /home/u/work/app// ", "/home/u/work/"],
    ["app", null],
  ])("parentFolder(%j) is %j", (path, expected) => {
    expect(parentFolder(path)).toBe(expected);
  });

  it("the base folder is the first project's parent, or home", () => {
    expect([baseFolder("/home/u/work/app"), baseFolder(null), baseFolder("app")]).toEqual(["/home/u/work/", "~/", "~/"]);
  });

  it.each([
    ["/w/app/", "/w/app", true],
    ["C:\\Code\\App", "c:/code/app/", true],
    ["/w/App", "/w/app", false],
    ["/w/app", "/w/apps", false],
  ])("samePath(%j, %j) is %s", (a, b, expected) => {
    expect(samePath(a, b)).toBe(expected);
  });

  it.each([
    ["acme/tool.git", "https://github.com/acme/tool.git"],
    [" acme/tool ", "https://github.com/acme/tool.git"],
    ["a/b/c", null],
    ["git@host.example:team/app.git", "git@host.example:team/app.git"],
    ["ssh://git@host/x.git", "ssh://git@host/x.git"],
    ["https://host/a b", null],
    ["https://", null],
    ["ftp://host/x", null],
    ["git@host:", null],
    ["", null],
  ])("cloneUrl(%j) is %j", (text, expected) => {
    expect(cloneUrl(text)).toBe(expected);
  });

  it.each([
    ["https://github.com/acme/app.git", "app"],
    ["git@host:team/app.git/", "app"],
    ["git@host:app", "app"],
    ["https://host/", "host"],
    ["", "repository"],
  ])("repoName(%j) is %j", (url, expected) => {
    expect(repoName(url)).toBe(expected);
  });
});

const listing = (patch: Partial<DirectoryListing> = {}): DirectoryListing => ({
  directory: "/home/u/",
  parent: "/home",
  separator: "/",
  exists: true,
  entries: [{ name: ".cache" }, { name: "Code" }, { name: "docs" }],
  ...patch,
});

const labels = (text: string, l: DirectoryListing | null = listing()) =>
  folderOptions(l, text).map((o) => (o.kind === "up" ? `..=${o.path}` : o.name));

describe("the folder step's options and target", () => {
  it.each([
    ["/home/u/", ["../home/", "Code", "docs"]],
    ["/home/u/c", ["Code"]],
    ["/home/u/.c", [".cache"]],
    ["/home/u/x", []],
  ])("options of %j", (text, expected) => {
    expect(labels(text)).toEqual(expected.map((e) => e.replace("../", "..=/")));
  });

  it("a root without a parent offers no way up; nothing is offered without a listing", () => {
    expect(labels("/", listing({ parent: null, directory: "/" }))).toEqual(["Code", "docs"]);
    expect(labels("/home/u/", null)).toEqual([]);
  });

  it.each([
    ["/home/u/", false, { path: "/home/u/", exists: true }],
    ["/home/u/Code", false, { path: "/home/u/Code", exists: true }],
    ["/home/u/code", false, { path: "/home/u/code", exists: false }],
    ["/home/u/code", true, { path: "/home/u/Code", exists: true }],
    ["/home/u/new", false, { path: "/home/u/new", exists: false }],
  ])("target of %j (windows %s)", (text, windows, expected) => {
    expect(folderTarget(listing(), text, windows)).toEqual(expected);
  });

  it("a folder that does not exist is its own target, to be created", () => {
    expect(folderTarget(listing({ exists: false, entries: [] }), "/home/u/", false)).toEqual({ path: "/home/u/", exists: false });
  });

  it("choosing descends with the typed separator, or goes up", () => {
    expect(chosenText({ kind: "folder", name: "Code" }, "D:\\Users\\co")).toBe("D:\\Users\\Code\\");
    expect(chosenText({ kind: "up", path: "/home/" }, "/home/u/")).toBe("/home/");
  });
});
