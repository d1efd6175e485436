// A small notice at the bottom of the window, and the window's one confirmation of what was just written.
import { X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';
import { create } from 'zustand';

/** A notice that goes away by itself: `show(value)` shows it for `ms` (again from the start), `show(null)` hides it. */
export function useTimedToast<T = string>(ms = 3000): [T | null, (value: T | null) => void] {
  const [value, setValue] = useState<T | null>(null);
  const timer = useRef<ReturnType<typeof setTimeout> | null>(null);
  const show = useCallback(
    (next: T | null) => {
      if (timer.current) clearTimeout(timer.current);
      timer.current = next === null ? null : setTimeout(() => setValue(null), ms);
      setValue(next);
    },
    [ms],
  );
  useEffect(() => () => void (timer.current && clearTimeout(timer.current)), []);
  return [value, show];
}

/** A short notice at the foot of the window, closed by its button. */
export function Toast({ children, onClose, className = '' }: { children: ReactNode; onClose?: () => void; className?: string }) {
  return (
    <div className={`toast ${className}`} role="status">
      <span className="toast__text">{children}</span>
      {onClose && (
        <button className="toast__close" aria-label="Close" onClick={onClose}>
          <X size={14} />
        </button>
      )}
    </div>
  );
}

const CONFIRMATION_MS = 4000;

interface ConfirmationState {
  text: string | null;
  /** Open dialogs that show the confirmation themselves, since the window behind them is hidden. */
  dialogHosts: number;
}

/** The confirmation notice shown now, if any. */
export const useConfirmationStore = create<ConfirmationState>()(() => ({ text: null, dialogHosts: 0 }));

let confirmationTimer: ReturnType<typeof setTimeout> | null = null;

/** Shows what was just saved or written ("Saved to …"), replacing the previous confirmation; null hides it. */
export function showConfirmation(text: string | null): void {
  if (confirmationTimer) clearTimeout(confirmationTimer);
  confirmationTimer = text === null ? null : setTimeout(() => showConfirmation(null), CONFIRMATION_MS);
  useConfirmationStore.setState({ text });
}

/** The confirmation toast. The window's own gives way while a dialog hosting one (`inDialog`) is open. */
export function ConfirmationToast({ className, inDialog = false }: { className: string; inDialog?: boolean }) {
  const text = useConfirmationStore((s) => s.text);
  const hiddenByDialog = useConfirmationStore((s) => !inDialog && s.dialogHosts > 0);
  useEffect(() => {
    if (!inDialog) return;
    useConfirmationStore.setState((s) => ({ dialogHosts: s.dialogHosts + 1 }));
    return () => useConfirmationStore.setState((s) => ({ dialogHosts: s.dialogHosts - 1 }));
  }, [inDialog]);
  if (!text || hiddenByDialog) return null;
  return (
    <Toast className={className} onClose={() => showConfirmation(null)}>
      {text}
    </Toast>
  );
}
