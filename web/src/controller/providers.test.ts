// Provider operations against a fake client: outcomes instead of throws, keys that go only to the
// key endpoint, https-only checkout links, and the joined model lists of the usage page.

import { afterEach, beforeEach, describe, expect, it, vi } from "vitest";
import type { ModelEntry } from "../catalog/catalog";
import { modelEntry } from "../catalog/testing";
import { memoryPlatform } from "../store/memoryPlatform";
import { Controller } from "./Controller";
import { NO_CHECKOUT_LINK } from "./providers";
import { FakeApi, failure, settle } from "./testing/fakeApi";

beforeEach(() => {
  vi.useFakeTimers();
});
afterEach(() => {
  vi.useRealTimers();
});

async function started(api: FakeApi) {
  const platform = memoryPlatform();
  const controller = new Controller(api.client, platform);
  controller.start();
  await settle();
  return { controller, platform };
}

const entry = (modelId: string): ModelEntry => modelEntry(modelId);

describe("provider operations", () => {
  it("sends a key only to the key endpoint and keeps it nowhere", async () => {
    const api = new FakeApi().on("setOpenRouterKey", () => undefined);
    const { controller, platform } = await started(api);
    const key = "sk-or-v1-secret-0123456789";
    expect(await controller.setOpenRouterKey(key, true, false)).toEqual({ ok: true, value: undefined });
    await settle();
    expect(api.callsOf("setOpenRouterKey")).toEqual([[key, { remember: true, forget: false }]]);
    const elsewhere = api.calls.filter((c) => c.method !== "setOpenRouterKey");
    expect(JSON.stringify(elsewhere)).not.toContain(key);
    expect(JSON.stringify(controller.state)).not.toContain(key);
    expect(JSON.stringify(platform.storedPrefs)).not.toContain(key);
  });

  it("turns failures into messages", async () => {
    const api = new FakeApi()
      .on("setOpenRouterKey", () => {
        throw failure("The credential store is locked.");
      })
      .on("setupProvider", () => ({ message: "Terminal opened." }));
    const { controller } = await started(api);
    expect(await controller.setOpenRouterKey("k", false, false)).toEqual({ ok: false, message: "The credential store is locked." });
    expect(await controller.setupProvider("codex", "login")).toEqual({ ok: true, value: "Terminal opened." });
    expect(api.callsOf("setupProvider")).toEqual([["codex", "login"]]);
  });

  it.each([
    [{ url: "https://checkout.example.com/c/1" }, { ok: true, value: "https://checkout.example.com/c/1" }],
    [{ url: "http://checkout.example.com/c/1" }, { ok: false, message: NO_CHECKOUT_LINK }],
    [{ url: "javascript:alert(1)" }, { ok: false, message: NO_CHECKOUT_LINK }],
    [{}, { ok: false, message: NO_CHECKOUT_LINK }],
  ])("checkout reply %j", async (reply, expected) => {
    const api = new FakeApi().on("createQuorvexCheckout", () => reply);
    const { controller } = await started(api);
    expect(await controller.quorvexCheckout("topup_5")).toEqual(expected);
  });

  it("verify falls back to the e-mail sent; an unreadable account is a failure", async () => {
    const api = new FakeApi().on("verifyQuorvexCode", () => ({ user: { credits: 40 } })).on("quorvexAccount", () => ({}));
    const { controller } = await started(api);
    expect(await controller.verifyQuorvexCode("a@b.c", "123456", true)).toEqual({ ok: true, value: { email: "a@b.c", credits: 40 } });
    expect((await controller.quorvexAccount()).ok).toBe(false);
  });

  it("joins every provider's models for pricing and leaves out the lists that fail", async () => {
    const api = new FakeApi().on("listModels", (_session: unknown, provider: string) => {
      if (provider === "quorvex") throw failure("down");
      if (provider === "codex") return [entry("gpt"), entry("shared")];
      if (provider === "openrouter") return [entry("shared"), entry("or")];
      return [];
    });
    const { controller } = await started(api);
    api.calls.length = 0;
    const models = await controller.pricedModels();
    expect(models.map((m) => m.modelId)).toEqual(["gpt", "shared", "or"]);
    expect(api.callsOf("listModels").map((a) => a[1])).toEqual(["codex", "muse", "antigravity", "quorvex", "openrouter"]);
  });
});
