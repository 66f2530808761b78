// "Wer ist dabei?": chips of the chosen people and a field that suggests
// colleagues and contacts or takes a typed name.
import { useEffect, useState } from 'preact/hooks';
import { useStore } from '../../core/store';
import { colleagueList, contactsStore } from '../contacts';
import type { MeetingParticipant } from './api';
import { suggestions, takeTyped } from './participant-picker';
import { PICKER_TEXTS as T } from './texts';

export interface ParticipantPickerProps {
  value: MeetingParticipant[];
  onChange(next: MeetingParticipant[]): void;
}

export function ParticipantPicker({ value, onChange }: ParticipantPickerProps) {
  const colleagues = useStore(colleagueList);
  const { contacts } = useStore(contactsStore);
  useEffect(() => void colleagueList.load(), []);
  const [text, setText] = useState('');
  const offered = suggestions(text, colleagues, contacts, value);
  const add = (p: MeetingParticipant | null) => {
    if (!p) return;
    onChange([...value, p]);
    setText('');
  };
  const typed = text.trim();
  return (
    <fieldset class="meet-picker">
      <legend>{T.title}</legend>
      {value.length > 0 ? (
        <ul class="meet-chips">
          {value.map((p, i) => (
            <li key={`${p.name}-${i}`} class="meet-chip">
              {p.name}
              <button type="button" aria-label={T.remove(p.name)} onClick={() => onChange(value.filter((_, j) => j !== i))}>
                ×
              </button>
            </li>
          ))}
        </ul>
      ) : null}
      <input
        type="text"
        aria-label={T.field}
        placeholder={T.field}
        value={text}
        onInput={(e) => setText(e.currentTarget.value)}
        onKeyDown={(e) => {
          if (e.key !== 'Enter') return;
          e.preventDefault();
          add(takeTyped(text, offered, value));
        }}
      />
      {offered.length > 0 ? (
        <ul class="meet-suggestions">
          {offered.map((s) => (
            <li key={`${s.kind}-${s.participant.name}`}>
              <button type="button" onClick={() => add(s.participant)}>
                {s.participant.name} <span class="meet-muted">{s.kind === 'kollege' ? T.colleague : T.contact}</span>
              </button>
            </li>
          ))}
        </ul>
      ) : typed ? (
        <button type="button" onClick={() => add(takeTyped(text, [], value))}>
          {T.addTyped(typed)}
        </button>
      ) : null}
      <p class="meet-muted">{T.note}</p>
    </fieldset>
  );
}
