import type { RouteModule } from "../context.ts";
import { ApiError } from "../errors.ts";
import { param } from "../validate.ts";
import { attachmentData, attachmentsOf, saveAttachments } from "../attachments/store.ts";
import { contentTypeFor, rawHeaders } from "../files/kinds.ts";

// Serves stored attachments at the server-relative addresses handed out with them. The page loads
// them directly (<img>, and a plain fetch to resend), so the cookie session is accepted here. They
// go out under the same rules as raw project files: nosniff, a sandbox policy, and never HTML or
// script as an active document; anything but an image or media is offered as a download.
export const attachmentRoutes: RouteModule = {
  name: "attachments",
  cookiePaths: [/^\/api\/attachments\/[^/]+$/],
  register(app, ctx) {
    ctx.hooks.saveAttachments = (sessionId, turnId, list) => saveAttachments(ctx.db, sessionId, turnId, list);
    ctx.hooks.transcriptParts.push((sessionId) => ({ attachments: attachmentsOf(ctx.db, sessionId) }));

    app.get("/api/attachments/:id", (c) => {
      const a = attachmentData(ctx.db, param(c, "id"));
      if (!a) throw new ApiError(404, "attachmentNotFound", "That attachment does not exist.");
      const type = contentTypeFor(a.name, a.mediaType, false);
      const headers: Record<string, string> = { ...rawHeaders(type), "Content-Length": String(a.data.length) };
      if (!/^(image|video|audio)\//.test(type) || type.startsWith("image/svg")) {
        headers["Content-Disposition"] = `attachment; filename*=UTF-8''${encodeURIComponent(a.name)}`;
      }
      return new Response(a.data, { status: 200, headers });
    });
  },
};
