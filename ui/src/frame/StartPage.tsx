import { useEffect, useState } from 'react';
import { errorMessage, invoke } from '../ipc';

/** The first page: the product and the running version. */
export function StartPage() {
  const [version, setVersion] = useState<string | null>(null);
  const [failure, setFailure] = useState<string | null>(null);

  useEffect(() => {
    invoke<string>('get_app_version').then(setVersion, (error) => setFailure(errorMessage(error)));
  }, []);

  return (
    <main className="start">
      <h1 className="start__title">Pagora</h1>
      {version && <p className="start__version">Version {version}</p>}
      {failure && <p className="start__error" role="alert">{failure}</p>}
    </main>
  );
}
