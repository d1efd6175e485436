// One model choice of the wizard, with its size and tool-support warnings and an install button for Ollama.
import { formatModelSize, matchModelName, modelSizeClass } from '../../model/catalogue';
import { ModelBadge } from '../ModelSelector';
import type { ModelDetail, ProviderType } from '../../model/settingsTypes';

interface SelectorProps {
  label: string;
  description: string;
  value: string;
  offered: string[];
  details: ModelDetail[];
  provider: ProviderType;
  requireTools: boolean;
  tierNames: string[];
  pulling: boolean;
  onChange(value: string): void;
  onInstall(model: string): void;
}

export function WizardModelSelector(props: SelectorProps) {
  const shown = matchModelName(props.value, props.offered);
  const detail = props.details.find((d) => d.name === shown);
  const lacksTools = props.requireTools && detail !== undefined && !detail.supports_tools;
  const sizeClass = props.tierNames.includes(shown) ? 'safe' : modelSizeClass(detail?.size_bytes);
  const optionLabel = (name: string) => {
    const d = props.details.find((candidate) => candidate.name === name);
    const parts: string[] = [];
    if (d?.size_bytes) parts.push(formatModelSize(d.size_bytes));
    if (props.requireTools && d && !d.supports_tools) parts.push('no tool support');
    return parts.length ? `${name} (${parts.join(', ')})` : name;
  };
  const missing = props.offered.length > 0 && !props.offered.includes(shown);
  return (
    <div className="setup-wizard__field">
      <label className="setup-wizard__label">{props.label}</label>
      <p className="setup-wizard__hint">{props.description}</p>
      {props.offered.length === 0 ? (
        <input
          className="setup-wizard__input"
          aria-label={props.label}
          placeholder="Model name"
          value={shown}
          onChange={(e) => props.onChange(e.target.value)}
        />
      ) : (
        <div className="setup-wizard__select-row">
          <select
            className="setup-wizard__select"
            aria-label={props.label}
            value={shown}
            onChange={(e) => {
              if (props.offered.includes(e.target.value)) props.onChange(e.target.value);
            }}
          >
            {props.offered.map((name) => (
              <option key={name} value={name}>
                {optionLabel(name)}
              </option>
            ))}
            {missing && (
              <option value={shown}>{props.provider === 'ollama' ? `${shown} (not installed)` : `${shown} (custom)`}</option>
            )}
          </select>
          {missing && props.provider === 'ollama' && (
            <button
              className="setup-wizard__btn setup-wizard__btn--small"
              title={`Install ${shown}`}
              disabled={props.pulling}
              onClick={() => props.onInstall(shown)}
            >
              Install
            </button>
          )}
          <ModelBadge detail={detail} />
        </div>
      )}
      {lacksTools && (
        <p className="setup-wizard__warning">
          This model doesn't support tool calling. The AI needs tools to look up characters and manuscript content. Choose a model
          with tool support for the best experience.
        </p>
      )}
      {sizeClass === 'dangerous' && (
        <p className="setup-wizard__warning">Very large model — may cause freezing or crashes on most machines.</p>
      )}
      {sizeClass === 'heavy' && (
        <p className="setup-wizard__warning">Large model — needs significant RAM. Make sure you have enough free memory.</p>
      )}
    </div>
  );
}
