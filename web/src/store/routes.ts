// The client's pages and their address-hash forms.

export type Route =
  | { kind: "home" }
  | { kind: "chat" }
  | { kind: "image" }
  | { kind: "new"; cwd: string | null }
  | { kind: "thread"; sessionId: string }
  | { kind: "usage" }
  | { kind: "settings" };

export const homeRoute: Route = { kind: "home" };

export function routeToHash(route: Route): string {
  switch (route.kind) {
    case "home":
      return "";
    case "chat":
      return "#/chat";
    case "image":
      return "#/image";
    case "new":
      return route.cwd === null ? "#/new" : `#/new/${encodeURIComponent(route.cwd)}`;
    case "thread":
      return `#/t/${encodeURIComponent(route.sessionId)}`;
    case "usage":
      return "#/usage";
    case "settings":
      return "#/settings";
  }
}

function decoded(text: string): string | null {
  try {
    return decodeURIComponent(text);
  } catch {
    return null; // a malformed percent escape
  }
}

/** The route of an address hash; anything unknown or malformed reads as home. */
export function hashToRoute(hash: string): Route {
  const h = hash.startsWith("#") ? hash.slice(1) : hash;
  switch (h) {
    case "/chat":
      return { kind: "chat" };
    case "/image":
      return { kind: "image" };
    case "/new":
      return { kind: "new", cwd: null };
    case "/usage":
      return { kind: "usage" };
    case "/settings":
      return { kind: "settings" };
  }
  if (h.startsWith("/new/") && h.length > 5) {
    const cwd = decoded(h.slice(5));
    return cwd === null ? homeRoute : { kind: "new", cwd };
  }
  if (h.startsWith("/t/") && h.length > 3) {
    const sessionId = decoded(h.slice(3));
    return sessionId === null ? homeRoute : { kind: "thread", sessionId };
  }
  return homeRoute;
}

export function sameRoute(a: Route, b: Route): boolean {
  return routeToHash(a) === routeToHash(b);
}
