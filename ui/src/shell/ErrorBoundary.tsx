// Catches a crash while the interface renders and offers a way back.
import { Component, type ErrorInfo, type ReactNode } from 'react';
import { windows } from '../ipc/window';
import { MAKER_SITE } from '../model/catalogue';

interface State {
  error: unknown;
  hasError: boolean;
  componentStack: string | null;
  copied: boolean;
}

/** The text of the "Error details" section. */
export function errorDetails(error: unknown, componentStack: string | null): string {
  const parts: string[] = [];
  if (error instanceof Error) {
    parts.push(error.message || error.name || 'Unknown error');
    if (error.stack) parts.push(error.stack);
  } else if (typeof error === 'string') {
    parts.push(error);
  } else if (error !== undefined && error !== null) {
    parts.push(String(error));
  }
  if (componentStack) parts.push(`Component stack:\n${componentStack}`);
  const text = parts.join('\n');
  return text === '' ? 'An unknown error occurred.' : text;
}

export class ErrorBoundary extends Component<{ children: ReactNode }, State> {
  state: State = { error: null, hasError: false, componentStack: null, copied: false };

  static getDerivedStateFromError(error: unknown): Partial<State> {
    return { error, hasError: true };
  }

  componentDidCatch(error: unknown, info: ErrorInfo) {
    console.error('Uncaught error:', error, info.componentStack);
    this.setState({ componentStack: info.componentStack ?? null });
  }

  private report = async () => {
    const text = errorDetails(this.state.error, this.state.componentStack);
    try {
      await windows().writeClipboard(text);
      this.setState({ copied: true });
      setTimeout(() => this.setState({ copied: false }), 2000);
    } catch {
      // Without the clipboard the form still opens.
    }
    void windows().openExternal(`${MAKER_SITE}/feedback`);
  };

  render() {
    if (!this.state.hasError) return this.props.children;
    return (
      <div className="error-screen" role="alert">
        <div className="error-screen__card">
          <div className="error-screen__icon">⚠</div>
          <h1 className="error-screen__title">Something went wrong</h1>
          <p className="error-screen__text">
            An unexpected error occurred. You can try dismissing this to continue, or restart the app if the problem
            persists.
          </p>
          <details className="error-screen__details">
            <summary>Error details</summary>
            <pre>{errorDetails(this.state.error, this.state.componentStack)}</pre>
          </details>
          <div className="error-screen__actions">
            <button
              className="btn btn--primary"
              onClick={() => this.setState({ error: null, hasError: false, componentStack: null })}
            >
              Try to Continue
            </button>
            <button className="btn" onClick={() => windows().reloadWindow()}>
              Restart App
            </button>
            <button className="btn" onClick={this.report}>
              {this.state.copied ? 'Copied! Opening form…' : 'Report This Issue'}
            </button>
          </div>
          <p className="error-screen__hint">Copies the error details to your clipboard and opens the feedback form.</p>
        </div>
      </div>
    );
  }
}
