// The framework's page global, window.__DESKTOP_HOST__. Installed at the start of every document
// of a window's main frame, before the document's own scripts; called with the window's label.
//
//   invoke(command, args)     -> Promise of the shell's answer; rejects with an Error when the
//                                capability set refuses the call or the command fails.
//                                command: "plugin:<plugin>|<command>", args: a JSON object.
//   listen(event, handler, { target }) -> Promise of unlisten() (itself a Promise).
//                                handler receives { event, id, payload }. target: a window label
//                                or { kind: "Any" } (the default) or { kind, label }.
//                                "window://resized" with the page's own label: { width, height }
//                                after every resize of its window.
//   windowLabel, webviewLabel -> the window's label ("main").
(function (label) {
  "use strict";
  var post = window.__ostravine_post;
  if (typeof post !== "function" || window.__DESKTOP_HOST__) return;

  // One id per document, so that events meant for an earlier document of this window never reach
  // the handlers of this one.
  var page = (function () {
    var bytes = new Uint8Array(16);
    crypto.getRandomValues(bytes);
    var out = "";
    for (var i = 0; i < bytes.length; i++) out += (bytes[i] + 256).toString(16).slice(1);
    return out;
  })();
  var handlers = new Map();
  var nextHandler = 1;

  function invoke(cmd, args) {
    if (typeof cmd !== "string") return Promise.reject(new Error("invoke: the command must be a string"));
    var message = { cmd: cmd, args: args === undefined || args === null ? {} : args, page: page };
    try {
      return Promise.resolve(post("desktop-ipc", message));
    } catch (e) {
      return Promise.reject(e);
    }
  }

  function listen(event, handler, options) {
    if (typeof handler !== "function") return Promise.reject(new Error("listen: the handler must be a function"));
    var id = nextHandler++;
    handlers.set(id, handler);
    var target = options && options.target !== undefined ? options.target : { kind: "Any" };
    if (typeof target === "string") target = { kind: "AnyLabel", label: target };
    return invoke("plugin:event|listen", { event: event, target: target, handler: id }).then(
      function (eventId) {
        var done = false;
        return function unlisten() {
          if (done) return Promise.resolve();
          done = true;
          handlers.delete(id);
          return invoke("plugin:event|unlisten", { event: event, eventId: eventId });
        };
      },
      function (error) {
        handlers.delete(id);
        throw error;
      },
    );
  }

  function deliver(forPage, id, event) {
    if (forPage !== page) return;
    var handler = handlers.get(id);
    if (!handler) return;
    try {
      handler(event);
    } catch (e) {
      setTimeout(function () {
        throw e;
      });
    }
  }

  Object.defineProperty(window, "__DESKTOP_HOST_EVENT__", { value: deliver });
  Object.defineProperty(window, "__DESKTOP_HOST__", {
    value: Object.freeze({
      invoke: invoke,
      listen: listen,
      windowLabel: label,
      webviewLabel: label,
    }),
    enumerable: true,
  });
})
