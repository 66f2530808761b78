// The dial field with suggestions from colleagues and contacts. Enter always
// dials the text as typed, so a number is never held back by the search.
import type { ComponentChildren } from 'preact';
import { useEffect, useId, useMemo, useRef, useState } from 'preact/hooks';
import type { ColleagueRecord } from '../../core/presence/api';
import { useStore } from '../../core/store';
import type { DialTarget } from '../../softphone/dial-number';
import { colleagueList } from './colleagues';
import type { ContactEntry } from './contact-entry';
import { contactsStore } from './contacts-store';
import { DIAL_SEARCH_DELAY_MS, dialSuggestions, suggestionTarget } from './dial-search';
import { DIAL_TEXTS } from './texts';
import './contacts.css';

export interface DialSearchProps {
  onDial(target: DialTarget): void;
  /** The page's lists when absent. */
  colleagues?: readonly ColleagueRecord[];
  contacts?: readonly ContactEntry[];
  placeholder?: string;
  /** The field's accessible name. */
  label?: string;
  /** The one-shot anonymous-call switch and the line choice, passed through to every dial. */
  clir?: boolean;
  line?: string | null;
  /** Further controls inside the form, such as a submit button. */
  children?: ComponentChildren;
  class?: string;
}

export function DialSearch(props: DialSearchProps) {
  const pageContacts = useStore(contactsStore).contacts;
  const pageColleagues = useStore(colleagueList);
  const popId = useId();
  const colleagues = props.colleagues ?? pageColleagues;
  const contacts = props.contacts ?? pageContacts;
  const [text, setText] = useState('');
  const [query, setQuery] = useState('');
  const [open, setOpen] = useState(false);
  const root = useRef<HTMLFormElement>(null);

  useEffect(() => {
    const t = setTimeout(() => setQuery(text), DIAL_SEARCH_DELAY_MS);
    return () => clearTimeout(t);
  }, [text]);

  const suggestions = useMemo(() => dialSuggestions(query, colleagues, contacts), [query, colleagues, contacts]);
  const shown = open && query.trim() !== '' && text.trim() !== '';

  useEffect(() => {
    if (!shown) return;
    const outside = (e: MouseEvent) => {
      if (root.current && !root.current.contains(e.target as Node)) setOpen(false);
    };
    document.addEventListener('mousedown', outside);
    return () => document.removeEventListener('mousedown', outside);
  }, [shown]);

  const pass = { clir: props.clir ?? false, line: props.line ?? null };
  const dial = (target: DialTarget) => {
    setText('');
    setQuery('');
    setOpen(false);
    props.onDial(target);
  };

  return (
    <form
      ref={root}
      class={`dial-search${props.class ? ` ${props.class}` : ''}`}
      onSubmit={(e) => {
        e.preventDefault();
        const typed = text.trim();
        if (typed) dial({ name: typed, number: typed, ...pass });
      }}
    >
      <input
        aria-label={props.label ?? DIAL_TEXTS.label}
        inputMode="tel"
        autoComplete="off"
        placeholder={props.placeholder ?? DIAL_TEXTS.placeholder}
        value={text}
        // A text field may not carry aria-expanded; the suggestions are buttons
        // reached with Tab, so the field names the list it controls instead.
        aria-controls={shown ? popId : undefined}
        onInput={(e) => {
          setText(e.currentTarget.value);
          setOpen(true);
        }}
        onKeyDown={(e) => {
          if (e.key === 'Escape') setOpen(false);
        }}
      />
      {props.children}
      {shown ? (
        <div class="dial-search-pop" id={popId}>
          <p class="dial-search-hint">{DIAL_TEXTS.hint(text.trim())}</p>
          {suggestions.length > 0 ? (
            <ul class="dial-search-list" aria-label={DIAL_TEXTS.suggestions}>
              {suggestions.map((s) => (
                <li key={s.key}>
                  <button type="button" data-kind={s.kind} onClick={() => dial(suggestionTarget(s, pass))}>
                    <span class="dial-search-title">{s.title}</span>
                    {s.sub ? <span class="dial-search-sub">{s.sub}</span> : null}
                  </button>
                </li>
              ))}
            </ul>
          ) : null}
        </div>
      ) : null}
    </form>
  );
}
