// The one avatar of every list in the client (contacts, call cards, history,
// chat): the photo when there is one, the initials on their colour when there
// is none or it fails to load, and a neutral person symbol on grey when not
// even initials are known. Callers either name the person (`name` and a
// `colourKey`, usually the id) or hand in initials and colour they already
// hold, as the call displays do.
import { useEffect, useState } from 'preact/hooks';
import { avatarColour, initialsOf } from '../avatar';
import './avatar.css';

export interface AvatarProps {
  name?: string | null;
  /** Keeps the colour of a person the same across lists; the name when absent. */
  colourKey?: string | number | null;
  photo?: string | null;
  /** Diameter in pixels; the stylesheet's 40 when absent. */
  size?: number;
  initials?: string;
  bg?: string;
  class?: string;
}

export function Avatar({ name, colourKey, photo, size, initials, bg, class: extra }: AvatarProps) {
  const [failed, setFailed] = useState(false);
  useEffect(() => setFailed(false), [photo]);
  const letters = initials ?? initialsOf(name);
  const unknown = !letters || letters === '?';
  const colour = unknown ? 'bg-gray' : (bg ?? avatarColour(colourKey ?? name ?? ''));
  const style = size ? { width: `${size}px`, height: `${size}px`, fontSize: `${Math.round(size * 0.36)}px` } : undefined;
  const cls = `avatar ${colour}${extra ? ` ${extra}` : ''}`;
  if (photo && !failed) {
    return (
      <span class={cls} style={style} aria-hidden="true">
        <img src={photo} alt="" onError={() => setFailed(true)} />
      </span>
    );
  }
  return (
    <span class={cls} style={style} aria-hidden="true" data-initials={unknown ? '' : letters}>
      {unknown ? (
        <svg viewBox="0 0 20 20" width="20" height="20">
          <circle cx="10" cy="7" r="3.5" fill="currentColor" />
          <path d="M3.5 17.5c0-3.6 2.9-6 6.5-6s6.5 2.4 6.5 6z" fill="currentColor" />
        </svg>
      ) : (
        letters
      )}
    </span>
  );
}
