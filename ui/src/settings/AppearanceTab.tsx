// The Settings page's Appearance tab: theme and accent colour, applied at once.
import { ACCENTS } from '../base/appearance';
import { setAccentColor, setTheme, usePreferencesStore } from '../base/preferencesStore';

export function AppearanceTab() {
  const theme = usePreferencesStore((s) => s.theme);
  const accent = usePreferencesStore((s) => s.accentColor);
  const themes = [
    { id: 'dark' as const, label: 'Dark', description: 'Dark backgrounds with light text — easy on the eyes' },
    { id: 'light' as const, label: 'Light', description: 'Light backgrounds with dark text — classic look' },
  ];
  return (
    <div className="settings-tab">
      <section className="settings-tab__section">
        <h2 className="settings-tab__title">Theme</h2>
        <p className="settings-tab__desc">Choose the overall colour scheme for the interface.</p>
        <div className="settings-tab__cards settings-tab__cards--two">
          {themes.map((entry) => (
            <button
              key={entry.id}
              className={`option-card theme-card theme-card--${entry.id} ${theme === entry.id ? 'option-card--active' : ''}`}
              aria-pressed={theme === entry.id}
              onClick={() => setTheme(entry.id)}
            >
              <span className="theme-card__preview" aria-hidden="true">
                <span className="theme-card__bar" />
                <span className="theme-card__line" />
                <span className="theme-card__line theme-card__line--short" />
              </span>
              <span className="option-card__label">{entry.label}</span>
              <span className="option-card__desc">{entry.description}</span>
            </button>
          ))}
        </div>
      </section>
      <section className="settings-tab__section">
        <h2 className="settings-tab__title">Accent Colour</h2>
        <p className="settings-tab__desc">
          Pick the highlight colour used for buttons, links, and focus indicators. This stays the same in both themes.
        </p>
        <div className="accent-swatches">
          {ACCENTS.map((entry) => (
            <button
              key={entry.id}
              className={`accent-swatch ${accent === entry.id ? 'accent-swatch--active' : ''}`}
              style={{ background: entry.color }}
              title={entry.label}
              aria-label={entry.label}
              aria-pressed={accent === entry.id}
              onClick={() => setAccentColor(entry.id)}
            >
              {accent === entry.id ? '✓' : ''}
            </button>
          ))}
        </div>
      </section>
    </div>
  );
}
