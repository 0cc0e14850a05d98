// A fence around one area of the window: a render error inside it is reported to the console and
// replaced by a small panel with "Try again", while everything outside keeps working.

import { Component } from "react";
import type { ErrorInfo, ReactNode } from "react";
import { TriangleAlert } from "lucide-react";
import { classNames } from "./classNames";

export interface ErrorBoundaryProps {
  /** Names the area in the panel and in the console report, e.g. "The sidebar". */
  area: string;
  className?: string;
  children?: ReactNode;
}

interface ErrorBoundaryState {
  error: Error | null;
}

function asError(value: unknown): Error {
  return value instanceof Error ? value : new Error(String(value));
}

export class ErrorBoundary extends Component<ErrorBoundaryProps, ErrorBoundaryState> {
  override state: ErrorBoundaryState = { error: null };

  static getDerivedStateFromError(error: unknown): ErrorBoundaryState {
    return { error: asError(error) };
  }

  override componentDidCatch(error: unknown, info: ErrorInfo): void {
    console.error(`${this.props.area} failed to render:`, error, info.componentStack ?? "");
  }

  private retry = () => this.setState({ error: null });

  override render() {
    const { error } = this.state;
    if (error === null) return this.props.children;
    return <ErrorPanel area={this.props.area} message={error.message} onRetry={this.retry} className={this.props.className} />;
  }
}

function ErrorPanel({ area, message, onRetry, className }: { area: string; message: string; onRetry(): void; className?: string }) {
  return (
    <div role="alert" className={classNames("m-2 flex flex-col items-start gap-2 rounded-xl bg-raised p-3 text-sm shadow-btn ring-1 ring-line", className)}>
      <span className="flex items-center gap-2 font-medium text-fg">
        <TriangleAlert aria-hidden size={14} className="text-warn" />
        {area} could not be shown
      </span>
      {message && <span className="text-xs break-words text-muted">{message}</span>}
      <button type="button" onClick={onRetry} className="text-sm font-medium text-accent-text hover:underline">
        Try again
      </button>
    </div>
  );
}
