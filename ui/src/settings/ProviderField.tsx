// The field through which a provider is reached: its API key, its subscription token or its server's address.
// The setup wizard, the AI tab and the AI settings modal show it, each in its own classes.
import type { ReactNode } from 'react';
import { SETTINGS_DEFAULTS } from '../ipc/calls';
import { KEY_PLACEHOLDER } from '../model/catalogue';
import type { ProviderType, Settings } from '../model/settingsTypes';
import { settingLabel } from './fields';

type CredentialKey = 'openai_api_key' | 'anthropic_api_key' | 'subscription_token' | 'ollama_base_url';

export interface Credential {
  key: CredentialKey;
  label: string;
  placeholder: string;
  /** Typed into a password field. */
  secret: boolean;
}

/** The setting a provider needs before it can connect; null for "No AI". */
function providerCredential(provider: ProviderType): Credential | null {
  switch (provider) {
    case 'open_ai':
    case 'anthropic': {
      const key = provider === 'open_ai' ? 'openai_api_key' : 'anthropic_api_key';
      return { key, label: settingLabel(key), placeholder: KEY_PLACEHOLDER[provider] ?? '', secret: true };
    }
    case 'subscription':
      return { key: 'subscription_token', label: settingLabel('subscription_token'), placeholder: 'Enter your token...', secret: true };
    case 'ollama':
      return { key: 'ollama_base_url', label: settingLabel('ollama_base_url'), placeholder: SETTINGS_DEFAULTS.ollama_base_url, secret: false };
    default:
      return null;
  }
}

export interface FieldClasses {
  field: string;
  label: string;
  row: string;
  input: string;
}

interface Props {
  provider: ProviderType;
  values: Settings;
  edit(changes: Partial<Settings>): void;
  classes: FieldClasses;
  /** The input's id, named by a label beside it; without one the field is a label around its input. */
  id?: string;
  /** A secret shown in clear text. */
  revealed?: boolean;
  autoComplete?: 'off';
  autoFocus?: boolean;
  /** Between the title and the input. */
  before?: ReactNode;
  /** In a row beside the input (a button). */
  beside?: ReactNode;
  after?: ReactNode;
}

export function ProviderField(props: Props) {
  const credential = providerCredential(props.provider);
  if (!credential) return null;
  const input = (
    <input
      id={props.id}
      className={props.classes.input}
      type={credential.secret ? (props.revealed ? 'text' : 'password') : undefined}
      autoComplete={props.autoComplete}
      autoFocus={props.autoFocus}
      aria-label={props.id ? undefined : credential.label}
      placeholder={credential.placeholder}
      value={props.values[credential.key]}
      onChange={(e) => props.edit({ [credential.key]: e.target.value })}
    />
  );
  const control = props.beside ? (
    <div className={props.classes.row}>
      {input}
      {props.beside}
    </div>
  ) : (
    input
  );
  if (!props.id) {
    return (
      <label className={props.classes.field}>
        <span>{credential.label}</span>
        {props.before}
        {control}
        {props.after}
      </label>
    );
  }
  return (
    <div className={props.classes.field}>
      <label className={props.classes.label} htmlFor={props.id}>
        {credential.label}
      </label>
      {props.before}
      {control}
      {props.after}
    </div>
  );
}
