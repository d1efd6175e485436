// The page's own address: which window it is and the token that `pagora serve` printed.

const TOKEN_KEY = 'pagora-serve-token';

/** The label of this window ("main" for the first). */
export function windowLabel(): string {
  if (typeof window === 'undefined') return 'main';
  return new URL(window.location.href).searchParams.get('window') ?? 'main';
}

/** The serve token: the address's, kept for the tab's later loads, or the one kept before; '' without one. */
export function pageToken(): string {
  const fromUrl = new URL(window.location.href).searchParams.get('token');
  if (fromUrl) {
    sessionStorage.setItem(TOKEN_KEY, fromUrl);
    return fromUrl;
  }
  return sessionStorage.getItem(TOKEN_KEY) ?? '';
}
