// The call card's way into the data sheet: "Kontakt" opens the caller's
// contact, "Anlegen" opens the sheet to create one for the number. Which of
// the two is decided by the caller's dossier (its first company contact);
// the page's own address book fills in while the dossier loads or when it
// failed, so that a known caller is never offered a second contact.
// The sheet itself is the page's: it must outlive the call (a caller who
// hangs up while the contact is being typed must not take the input along).
import { useEffect, useMemo, useRef, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import type { CallerContext } from './api';
import { callerNames } from './callers';
import { findLocalCaller } from './caller-names';
import { loadCallerContext, wantsCallerContext } from './caller-context';
import { contactsStore } from './contacts-store';
import { CALL_CONTACT_TEXTS as T } from './texts';

export interface CallContactButtonProps {
  /** The caller's number as the call carries it. */
  number: string;
  /** The caller's name as the call shows it (handed to a new contact). */
  name?: string | null;
  /** Opens the data sheet: the contact's in view mode, or a new one for the number. */
  onOpen(sheet: CallContactSheet): void;
  /** Seam for tests; the page's dossier cache otherwise. */
  loadContext?(phone: string, force?: boolean): Promise<CallerContext>;
}

/** What the data sheet is opened with. */
export interface CallContactSheet {
  id: number | null;
  phone: string;
  name: string | null;
}

/** What the dossier said: the first company contact's id, none, or not known (loading, failed). */
type Dossier = { kind: 'unknown' } | { kind: 'known'; hubId: number | null };

const NO_SOURCES = { colleagues: () => [], doorStation: () => null };

export function CallContactButton({ number, name, onOpen, loadContext = loadCallerContext }: CallContactButtonProps) {
  const wanted = wantsCallerContext(number);
  const { contacts } = useStore(contactsStore);
  // Longer numbers are named by contacts only; colleagues and door stations answer for extensions.
  const localId = useMemo(() => (wanted ? (findLocalCaller(number, { ...NO_SOURCES, contacts: () => contacts })?.id ?? null) : null), [wanted, number, contacts]);
  const [dossier, setDossier] = useState<Dossier>({ kind: 'unknown' });

  // A contact that appears for the number (created or assigned in the sheet,
  // or anywhere else the address book learned of it) makes the kept dossier
  // stale: it is asked again, past its cache.
  const asked = useRef<{ number: string; localId: number | null } | null>(null);
  /** Only the newest request's answer counts, and none after the button went. */
  const latest = useRef(0);
  useEffect(() => () => void (latest.current = -1), []);
  useEffect(() => {
    if (!wanted) return;
    const before = asked.current;
    if (before && before.number === number && before.localId === localId) return;
    const force = before !== null && before.number === number;
    if (!force) setDossier({ kind: 'unknown' });
    asked.current = { number, localId };
    const mine = ++latest.current;
    loadContext(number, force).then(
      (ctx) => latest.current === mine && setDossier({ kind: 'known', hubId: ctx.hub?.[0]?.id ?? null }),
      // A failed second look keeps what the first one said.
      () => undefined,
    );
  }, [wanted, number, localId, loadContext]);

  if (!wanted) return null;
  const id = (dossier.kind === 'known' ? dossier.hubId : null) ?? localId;
  const open = () => onOpen({ id, phone: number, name: id === null ? (name ?? '').trim() || null : null });
  return (
    <button type="button" class="call-contact-btn" data-contact={id === null ? 'new' : String(id)} onClick={open}>
      {id === null ? T.create : T.open}
    </button>
  );
}

/**
 * The caller's name from the address book (and the service's name lookup),
 * as a function that changes whenever either learned something new, so that
 * call displays that render with it follow a contact created during the call.
 */
export function useCallerNaming(): (number: string | null | undefined) => string {
  const { contacts } = useStore(contactsStore);
  const [answers, setAnswers] = useState(0);
  useEffect(() => callerNames.subscribe(() => setAnswers((n) => n + 1)), []);
  // A new function per change is the point: the callers render anew with it.
  return useMemo(() => (number) => callerNames.resolveCallerName(number), [contacts, answers]);
}
