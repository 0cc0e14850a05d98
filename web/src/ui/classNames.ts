import clsx from "clsx";

/** Joins class names; falsy entries are dropped. */
export const classNames = clsx;
