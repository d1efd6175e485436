// A model field: a list of the offered models, or a text field when none are known.
import { formatModelSize, modelBadge, modelSizeClass } from '../model/catalogue';
import type { ModelDetail } from '../model/settingsTypes';
import './settings.css';

interface Props {
  label: string;
  description: string;
  value: string;
  models: string[];
  details?: ModelDetail[];
  requireTools?: boolean;
  onChange(value: string): void;
}

export function ModelBadge({ detail }: { detail: ModelDetail | undefined }) {
  const badge = modelBadge(detail);
  if (!badge) return null;
  return <span className={`model-badge model-badge--${badge.sizeClass}`}>{badge.text}</span>;
}

export function ModelSelector({ label, description, value, models, details = [], requireTools = false, onChange }: Props) {
  const detail = details.find((d) => d.name === value);
  const lacksTools = requireTools && detail !== undefined && !detail.supports_tools;
  const sizeClass = modelSizeClass(detail?.size_bytes);
  const optionLabel = (name: string) => {
    const d = details.find((candidate) => candidate.name === name);
    const parts: string[] = [];
    if (d?.size_bytes) parts.push(formatModelSize(d.size_bytes));
    if (requireTools && d && !d.supports_tools) parts.push('no tool support');
    return parts.length ? `${name} (${parts.join(', ')})` : name;
  };
  return (
    <div className="settings-field">
      <label className="settings-field__label">{label}</label>
      <p className="settings-field__desc">{description}</p>
      {models.length === 0 ? (
        <input
          className="field__input"
          aria-label={label}
          placeholder="e.g. llama3.2"
          value={value}
          onChange={(e) => onChange(e.target.value)}
        />
      ) : (
        <div className="settings-field__row">
          <select
            className="field__select"
            aria-label={label}
            value={value}
            onChange={(e) => {
              if (models.includes(e.target.value)) onChange(e.target.value);
            }}
          >
            {models.map((name) => (
              <option key={name} value={name}>
                {optionLabel(name)}
              </option>
            ))}
            {!models.includes(value) && <option value={value}>{`${value} (custom)`}</option>}
          </select>
          <ModelBadge detail={detail} />
        </div>
      )}
      {lacksTools && (
        <p className="settings-field__error">
          This model does not support tool calling. The AI needs tools to look up characters, items, manuscript content, and
          more. Please choose a model with tool support, or disable tool calling in Advanced Settings if you want to use this
          model without tools.
        </p>
      )}
      {sizeClass === 'dangerous' && detail?.size_bytes && (
        <p className="settings-field__warning">
          {`This model requires ${formatModelSize(detail.size_bytes)}+ of memory. On most machines this will cause severe slowdowns, freezing, or crashes. Consider a smaller or quantised variant.`}
        </p>
      )}
      {sizeClass === 'heavy' && (
        <p className="settings-field__warning">
          Large model — may use significant memory and slow down your system. Make sure you have enough free RAM before using
          this model.
        </p>
      )}
    </div>
  );
}
