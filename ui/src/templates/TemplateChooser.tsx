// The template chooser of the projects home: one card per index entry, one of them expanded at a time.
import * as Dialog from '@radix-ui/react-dialog';
import { useState } from 'react';
import { useTranslation } from 'react-i18next';
import type { TemplateMeta } from './templateCommands';
import { previewCounts } from './templateCounts';
import './templates.css';

function TemplateCard({
  entry,
  expanded,
  onToggle,
  onUse,
}: {
  entry: TemplateMeta;
  expanded: boolean;
  onToggle(): void;
  onUse(): void;
}) {
  const { preview, tags } = entry;
  return (
    <li className={`template-card${expanded ? ' template-card--expanded' : ''}`}>
      <div className="template-card__row">
        <button className="template-card__header" aria-expanded={expanded} onClick={onToggle}>
          <span className="template-card__text">
            <span className="template-card__name">{entry.name}</span>
            <span className="template-card__description">{entry.description}</span>
          </span>
          <span className={`template-card__chevron${expanded ? ' template-card__chevron--open' : ''}`} aria-hidden="true">
            ›
          </span>
        </button>
        <button className="btn template-card__use" aria-label={`Use ${entry.name}`} onClick={onUse}>
          Use
        </button>
      </div>
      {expanded && (
        <div className="template-card__details">
          <ul className="template-card__counts">
            {previewCounts(preview).map((count) => (
              <li key={count} className="template-card__count">
                {count}
              </li>
            ))}
          </ul>
          {preview.features.length > 0 && (
            <div className="template-card__features">
              <span className="template-card__label">Features</span>
              <ul className="template-card__feature-list">
                {preview.features.map((feature) => (
                  <li key={feature}>{feature}</li>
                ))}
              </ul>
            </div>
          )}
          {tags.length > 0 && (
            <ul className="template-card__tags">
              {tags.map((tag) => (
                <li key={tag} className="template-card__tag">
                  {tag}
                </li>
              ))}
            </ul>
          )}
        </div>
      )}
    </li>
  );
}

export function TemplateChooser({
  open,
  loading,
  templates,
  onClose,
  onUse,
}: {
  open: boolean;
  loading: boolean;
  templates: TemplateMeta[];
  onClose(): void;
  onUse(entry: TemplateMeta): void;
}) {
  const { t } = useTranslation();
  const [expanded, setExpanded] = useState<string | null>(null);
  return (
    <Dialog.Root open={open} onOpenChange={(next) => !next && onClose()}>
      <Dialog.Portal>
        <Dialog.Overlay className="modal-overlay" />
        <Dialog.Content className="template-modal" aria-label="Choose a template" aria-labelledby={undefined} aria-describedby="template-modal-subtitle">
          <header className="template-modal__header">
            <Dialog.Title className="template-modal__title">{t('welcome.newFromTemplate', 'New from Template')}</Dialog.Title>
            <p id="template-modal-subtitle" className="template-modal__subtitle">
              Choose a starting point for your project. Every template is fully editable.
            </p>
          </header>
          <div className="template-modal__list">
            {loading ? (
              <p className="template-modal__loading">Loading templates...</p>
            ) : (
              <ul className="template-modal__cards">
                {templates.map((entry) => (
                  <TemplateCard
                    key={entry.id}
                    entry={entry}
                    expanded={expanded === entry.id}
                    onToggle={() => setExpanded((current) => (current === entry.id ? null : entry.id))}
                    onUse={() => onUse(entry)}
                  />
                ))}
              </ul>
            )}
          </div>
          <footer className="template-modal__footer">
            <button className="btn" onClick={onClose}>
              {t('actions.cancel')}
            </button>
          </footer>
        </Dialog.Content>
      </Dialog.Portal>
    </Dialog.Root>
  );
}
