// The pieces the wizard's screens share: the picture, the gradient title word, feature cards and links.
import type { ReactNode } from 'react';
import { Icon } from '../../base/Icon';
import { windows } from '../../ipc/window';
import type { WizardFlow } from './useWizardFlow';

export const NBSP = '\u00a0';

export type PictureName = 'welcome' | 'question' | 'connect' | 'ready';

/** One screen of the wizard: its picture, its content and the buttons of its footer. */
export interface WizardScreen {
  picture: PictureName | null;
  Body(props: { flow: WizardFlow }): ReactNode;
  /** A render function, not a component, so buttons in the same place stay the same elements between screens. */
  footer(flow: WizardFlow): ReactNode;
}

export function Picture({ name }: { name: PictureName }) {
  return (
    <div className={`setup-wizard__picture setup-wizard__picture--${name}`} aria-hidden="true">
      <span className="setup-wizard__glow" />
      <span className="setup-wizard__shard setup-wizard__shard--a" />
      <span className="setup-wizard__shard setup-wizard__shard--b" />
      <span className="setup-wizard__shard setup-wizard__shard--c" />
      {name === 'connect' && <span className="setup-wizard__ai-mark">AI</span>}
    </div>
  );
}

export function Gradient({ children }: { children: ReactNode }) {
  return <span className="setup-wizard__gradient">{children}</span>;
}

export function Card({ icon, title, text, delay }: { icon: string; title: string; text: string; delay: number }) {
  return (
    <div className="setup-wizard__feature" style={{ animationDelay: `${delay}ms` }}>
      <span className="setup-wizard__feature-icon">
        <Icon name={icon} size={18} />
      </span>
      <span className="setup-wizard__feature-title">{title}</span>
      <span className="setup-wizard__feature-text">{text}</span>
    </div>
  );
}

export function ExternalLink({ href, children }: { href: string; children: ReactNode }) {
  return (
    <a
      className="setup-wizard__link"
      href={href}
      onClick={(e) => {
        e.preventDefault();
        void windows().openExternal(href);
      }}
    >
      {children}
    </a>
  );
}
