// The AI tab's Connection section: the provider's status and the field it is reached by (a server address,
// an API key or a subscription token).
import type { ReactNode } from 'react';
import type { BalanceApiResp, ProviderType, Settings } from '../model/settingsTypes';
import { StatusRow } from './fields';
import { ProviderField, type FieldClasses } from './ProviderField';

const FIELD: FieldClasses = {
  field: 'settings-field',
  label: 'settings-field__label',
  row: 'settings-field__row',
  input: 'field__input',
};

export function AiConnectionSection({
  provider,
  working,
  edit,
  checking,
  connected,
  statusText,
  saveAndCheck,
  connectButton,
  balance,
}: {
  provider: ProviderType;
  working: Settings;
  edit(changes: Partial<Settings>): void;
  checking: boolean;
  connected: boolean;
  statusText: string;
  saveAndCheck(): Promise<void>;
  connectButton: ReactNode;
  balance: BalanceApiResp | null;
}) {
  return (
    <section className="settings-tab__section">
      <h2 className="settings-tab__title">Connection</h2>
      {provider === 'ollama' && (
        <>
          <div className="settings-field">
            <span className="settings-field__label">Status</span>
            <div className="settings-field__row">
              <StatusRow checking={checking} connected={connected} text={statusText} />
              <button className="btn" disabled={checking} onClick={() => void saveAndCheck()}>
                {checking ? '...' : connected ? 'Refresh' : 'Retry'}
              </button>
            </div>
          </div>
          <ProviderField
            provider={provider}
            values={working}
            edit={edit}
            classes={FIELD}
            id="ollama-url"
            before={<p className="settings-field__desc">Base URL for the Ollama API server.</p>}
          />
        </>
      )}
      {(provider === 'open_ai' || provider === 'anthropic') && (
        <ProviderField
          provider={provider}
          values={working}
          edit={edit}
          classes={FIELD}
          id="api-key"
          autoComplete="off"
          before={<p className="settings-field__desc">Your API key is stored locally and never sent to our servers.</p>}
          beside={connectButton}
          after={<StatusRow checking={checking} connected={connected} text={statusText} />}
        />
      )}
      {provider === 'subscription' && (
        <ProviderField
          provider={provider}
          values={working}
          edit={edit}
          classes={FIELD}
          id="sub-token"
          autoComplete="off"
          before={
            <p className="settings-field__desc">
              Paste the subscription token you were given. When using a Pagora subscription, AI requests are securely routed
              through Pagora's servers so we can manage usage and credits.
            </p>
          }
          beside={connectButton}
          after={
            <>
              <p className="settings-field__desc">
                We do not store your stories, prompts, or AI conversations. Only usage information (such as token counts) is
                recorded for billing and account management.
              </p>
              <StatusRow checking={checking} connected={connected} text={statusText} />
              {balance && connected && <CreditsBar remaining={balance.remaining_credits} budget={balance.budget_credits} />}
            </>
          }
        />
      )}
    </section>
  );
}

function CreditsBar({ remaining, budget }: { remaining: number; budget: number }) {
  const percent = budget > 0 ? Math.min(100, Math.max(0, (remaining / budget) * 100)) : 0;
  const low = !(remaining > budget * 0.2);
  return (
    <div className="settings-field credits">
      <span className="settings-field__label">Credits</span>
      <div className="credits__track">
        <div className={`credits__fill${low ? ' credits__fill--low' : ''}`} style={{ width: `${percent}%` }} />
      </div>
      <span className="credits__text">{`${Math.round(remaining)} / ${Math.round(budget)} remaining`}</span>
    </div>
  );
}
