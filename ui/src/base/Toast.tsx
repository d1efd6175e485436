// A small notice at the bottom of the window.
import { X } from 'lucide-react';
import { useCallback, useEffect, useRef, useState, type ReactNode } from 'react';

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
