// A small notice at the bottom of the window.
import { X } from 'lucide-react';
import type { ReactNode } from 'react';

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
