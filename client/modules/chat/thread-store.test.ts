import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { ApiError } from '../../core/api';
import type { ChatMessageRecord, ChatUploadAnswer, ConversationRecord } from './api';
import { createThreadStore, POLL_HIDDEN_MS, POLL_MS, type ThreadDeps } from './thread-store';
import { FakeChatService, textMessages } from './testing/fake-chat-service';

const ANNA: ConversationRecord = { id: 1, typ: 'direkt' };
const LAGER: ConversationRecord = { id: 2, typ: 'gruppe', name: 'Lager' };

function setup(messages: ChatMessageRecord[] = textMessages(3)) {
  const svc = new FakeChatService();
  svc.addConversation(ANNA, messages);
  svc.addConversation(LAGER, textMessages(2, 500));
  const page = { hidden: false, confirm: true };
  const deps = {
    chatRpc: svc.chatRpc,
    chatUpload: vi.fn<ThreadDeps['chatUpload']>(async () => ({ success: true, datei_path: 'u/bild.jpg', datei_name: 'bild.jpg', datei_mime: 'image/jpeg', datei_size: 2048 })),
    isHidden: () => page.hidden,
    onRead: vi.fn(),
    onUnreadCounts: vi.fn(),
    onListChanged: vi.fn(),
    alert: vi.fn(),
    confirm: vi.fn(() => page.confirm),
  } satisfies ThreadDeps;
  const thread = createThreadStore(deps);
  return { svc, thread, deps, page };
}

const ids = (thread: ReturnType<typeof setup>['thread']) => thread.state.get().messages.map((m) => m.id);

describe('opening a conversation', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('loads the newest page, marks it read up to the newest id and scrolls to the end', async () => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    await vi.advanceTimersByTimeAsync(0);
    expect(ids(thread)).toEqual([1, 2, 3]);
    expect(svc.callsOf('load_messages')).toEqual([{ conversation_id: 1 }]);
    expect(svc.callsOf('mark_read')).toEqual([{ conversation_id: 1, last_message_id: 3 }]);
    expect(deps.onRead).toHaveBeenCalledWith(1);
    expect(thread.scroll.get().mode).toBe('end');
    thread.close();
  });

  it('an empty conversation is not marked read', async () => {
    const { svc, thread } = setup([]);
    await thread.open(ANNA);
    expect(svc.callsOf('mark_read')).toEqual([]);
    thread.close();
  });

  it.each([
    [50, true],
    [49, false],
  ])('%d messages in the first page: older ones offered: %s', async (n, more) => {
    const { thread } = setup(textMessages(n));
    await thread.open(ANNA);
    expect(thread.state.get().hasMore).toBe(more);
    thread.close();
  });

  it('switching with unsaved text saves it as that conversation\'s draft and shows it there again; unchanged text is not saved', async () => {
    const { svc, thread } = setup();
    await thread.open(ANNA);
    thread.setText('Bis morgen');
    await thread.open(LAGER);
    expect(thread.state.get().text).toBe('');
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.callsOf('draft_save')).toEqual([{ conversation_id: 1, inhalt: 'Bis morgen' }]);

    await thread.open(ANNA);
    expect(thread.state.get().text).toBe('Bis morgen');
    await thread.open(LAGER);
    expect(svc.callsOf('draft_save')).toHaveLength(1);

    thread.setText('Noch offen');
    thread.close();
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.callsOf('draft_save').at(-1)).toEqual({ conversation_id: 2, inhalt: 'Noch offen' });
  });

  it('a failed draft save is silent', async () => {
    const { svc, thread, deps } = setup();
    svc.fail('draft_save');
    await thread.open(ANNA);
    thread.setText('x');
    await thread.open(LAGER);
    await vi.advanceTimersByTimeAsync(0);
    expect(deps.alert).not.toHaveBeenCalled();
    thread.close();
  });

  it('the answer for a conversation left meanwhile is dropped', async () => {
    const { thread } = setup();
    const first = thread.open(ANNA);
    await thread.open(LAGER);
    await first;
    expect(thread.state.get().conversation?.id).toBe(2);
    expect(ids(thread)).toEqual([500, 501]);
    thread.close();
  });
});

describe('thread polling', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('polls 8 s after the previous poll (30 s hidden) with the newest id, and stops when the conversation closes', async () => {
    const { svc, thread, page } = setup();
    await thread.open(ANNA);
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(svc.callsOf('poll')).toEqual([{ conversation_id: 1, last_message_id: 3 }]);
    page.hidden = true;
    await vi.advanceTimersByTimeAsync(POLL_MS);
    expect(svc.callsOf('poll')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(POLL_HIDDEN_MS - 1);
    expect(svc.callsOf('poll')).toHaveLength(2);
    await vi.advanceTimersByTimeAsync(1);
    expect(svc.callsOf('poll')).toHaveLength(3);
    thread.close();
    await vi.advanceTimersByTimeAsync(POLL_HIDDEN_MS * 2);
    expect(svc.callsOf('poll')).toHaveLength(3);
  });

  it('appends only messages whose ids are not shown, marks them read when visible and reports unread counts with the open one at 0', async () => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    const [, second, third] = textMessages(3);
    svc.pollAnswers.set(1, [second!, third!, ...textMessages(2, 4), textMessages(1, 4)[0]!]);
    svc.unreadCounts = { '1': 2, '2': 5 };
    const scrolls = thread.scroll.get().seq;
    await thread.poll();
    await vi.advanceTimersByTimeAsync(0);
    expect(ids(thread)).toEqual([1, 2, 3, 4, 5]);
    expect(svc.callsOf('mark_read').at(-1)).toEqual({ conversation_id: 1, last_message_id: 5 });
    expect(thread.scroll.get()).toEqual({ seq: scrolls + 1, mode: 'if-near' });
    expect(deps.onUnreadCounts).toHaveBeenLastCalledWith({ '1': 0, '2': 5 });

    svc.pollAnswers.set(1, textMessages(5));
    await thread.poll();
    expect(ids(thread)).toEqual([1, 2, 3, 4, 5]);
    expect(svc.callsOf('mark_read')).toHaveLength(2);
    thread.close();
  });

  it('a hidden page gets the new messages but no read mark; a failed poll is silent and polling goes on', async () => {
    const { svc, thread, page, deps } = setup();
    await thread.open(ANNA);
    page.hidden = true;
    svc.messages.get(1)!.push(...textMessages(1, 4));
    await thread.poll();
    expect(ids(thread)).toEqual([1, 2, 3, 4]);
    expect(svc.callsOf('mark_read')).toHaveLength(1);

    svc.fail('poll');
    await thread.poll();
    await vi.advanceTimersByTimeAsync(POLL_HIDDEN_MS);
    expect(svc.callsOf('poll')).toHaveLength(3);
    expect(deps.alert).not.toHaveBeenCalled();
    thread.close();
  });

  it('older pages go before the oldest shown message until one comes back short', async () => {
    const { svc, thread } = setup(textMessages(120));
    await thread.open(ANNA);
    expect(ids(thread)[0]).toBe(71);
    await thread.loadOlder();
    expect(svc.callsOf('load_messages').at(-1)).toEqual({ conversation_id: 1, before_id: 71 });
    expect(ids(thread)).toHaveLength(100);
    expect(thread.state.get().hasMore).toBe(true);
    expect(thread.scroll.get().mode).toBe('keep');
    await thread.loadOlder();
    expect(ids(thread)).toEqual(textMessages(120).map((m) => m.id));
    expect(thread.state.get().hasMore).toBe(false);
    await thread.loadOlder();
    expect(svc.callsOf('load_messages')).toHaveLength(3);
    thread.close();
  });
});

describe('page events', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('a message in the open conversation polls at once, one elsewhere reloads the list', async () => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    expect(thread.pageEvent({ type: 'chat.message', conversation_id: 1 })).toBe(true);
    await vi.advanceTimersByTimeAsync(0);
    expect(svc.callsOf('poll')).toHaveLength(1);
    expect(thread.pageEvent({ type: 'chat.message', conversation_id: 2 })).toBe(false);
    expect(deps.onListChanged).toHaveBeenCalledTimes(1);
    thread.close();
  });

  it('read marks, reactions and deletions by others update the shown messages; "chat.poll" bumps the poll version', async () => {
    const { svc, thread } = setup();
    await thread.open(ANNA);
    svc.messages.get(1)![0]!.read_status = 'read';
    thread.pageEvent({ type: 'chat.read', conversation_id: '1' });
    await vi.advanceTimersByTimeAsync(0);
    expect(thread.state.get().messages[0]!.read_status).toBe('read');

    svc.messages.get(1)![1]!.geloescht_am = '2026-12-17 12:00:00';
    thread.pageEvent({ type: 'chat.message', conversation_id: 1, geloescht: true });
    await vi.advanceTimersByTimeAsync(0);
    expect(thread.state.get().messages[1]!.geloescht_am).toBeTruthy();

    thread.pageEvent({ type: 'chat.poll' });
    expect(thread.pollVersion.get()).toBe(1);
    thread.close();
  });
});

describe('sending and changing messages', () => {
  beforeEach(() => vi.useFakeTimers());
  afterEach(() => vi.useRealTimers());

  it('sends the trimmed text with the reply, clears composer and reply, fetches the message, scrolls to the end and reloads the list', async () => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    thread.setText('  Hallo Anna \n');
    thread.setReply(thread.state.get().messages[1]!);
    await thread.send();
    expect(svc.callsOf('send')).toEqual([{ conversation_id: 1, inhalt: 'Hallo Anna', typ: 'text', reply_to_id: 2 }]);
    expect(thread.state.get()).toMatchObject({ text: '', reply: null, sending: false });
    expect(thread.state.get().messages.at(-1)).toMatchObject({ inhalt: 'Hallo Anna', reply_to_id: 2 });
    expect(thread.scroll.get().mode).toBe('end');
    expect(deps.onListChanged).toHaveBeenCalled();
    thread.close();
  });

  it('empty text is not sent, and only one send runs at a time', async () => {
    const { svc, thread } = setup();
    await thread.open(ANNA);
    thread.setText('   ');
    await thread.send();
    thread.setText('Eins');
    const first = thread.send();
    const second = thread.send();
    await Promise.all([first, second]);
    expect(svc.callsOf('send')).toEqual([{ conversation_id: 1, inhalt: 'Eins', typ: 'text' }]);
    thread.close();
  });

  it.each([
    [new ApiError('Bad Request', 400, { message: 'Die Nachricht ist zu lang.' }), 'Senden fehlgeschlagen: Die Nachricht ist zu lang.'],
    [new TypeError('Failed to fetch'), 'Senden fehlgeschlagen: Failed to fetch'],
  ])('a failed send alerts and keeps the text (%#)', async (error, text) => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    svc.fail('send', error);
    thread.setText('Hallo');
    await thread.send();
    expect(deps.alert).toHaveBeenCalledWith(text);
    expect(thread.state.get()).toMatchObject({ text: 'Hallo', sending: false });
    thread.close();
  });

  it('an uploaded file is announced with the returned data and shown', async () => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    const file = new Blob(['x']);
    await thread.upload(file);
    expect(deps.chatUpload).toHaveBeenCalledWith(file, 1);
    expect(svc.callsOf('upload_complete')).toEqual([{ conversation_id: 1, datei_path: 'u/bild.jpg', datei_name: 'bild.jpg', datei_mime: 'image/jpeg', datei_size: 2048 }]);
    expect(thread.state.get().messages.at(-1)).toMatchObject({ typ: 'bild', datei_path: 'u/bild.jpg' });
    thread.close();
  });

  it.each<[ChatUploadAnswer, string]>([
    [{ success: false, message: 'Dateityp nicht erlaubt' }, 'Datei senden fehlgeschlagen: Dateityp nicht erlaubt'],
    [{}, 'Datei senden fehlgeschlagen: Upload fehlgeschlagen'],
  ])('an upload answer without success alerts and announces nothing (%#)', async (answer, text) => {
    const { svc, thread, deps } = setup();
    deps.chatUpload.mockResolvedValue(answer);
    await thread.open(ANNA);
    await thread.upload(new Blob(['x']));
    expect(deps.alert).toHaveBeenCalledWith(text);
    expect(svc.callsOf('upload_complete')).toEqual([]);
    thread.close();
  });

  it('a reaction replaces that message\'s reactions from the newest page; a failed one is silent', async () => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    await thread.react(thread.state.get().messages[0]!, '👍');
    expect(svc.callsOf('react')).toEqual([{ message_id: 1, emoji: '👍' }]);
    expect(thread.state.get().messages[0]!.reactions).toEqual([{ emoji: '👍', cnt: 1 }]);
    svc.fail('react');
    await thread.react(thread.state.get().messages[0]!, '❤️');
    expect(deps.alert).not.toHaveBeenCalled();
    thread.close();
  });

  it('deleting asks first, then shows the message as deleted with text and file cleared; a failure alerts', async () => {
    const { svc, thread, deps, page } = setup([{ id: 1, typ: 'datei', inhalt: 'Plan', datei_path: 'u/p.pdf', datei_name: 'p.pdf', sender_typ: 'user', sender_id: 7 }]);
    await thread.open(ANNA);
    page.confirm = false;
    await thread.remove(thread.state.get().messages[0]!);
    expect(deps.confirm).toHaveBeenCalledWith('Nachricht löschen?');
    expect(svc.callsOf('delete_message')).toEqual([]);

    page.confirm = true;
    await thread.remove(thread.state.get().messages[0]!);
    expect(thread.state.get().messages[0]).toMatchObject({ inhalt: null, datei_path: null, datei_name: null });
    expect(thread.state.get().messages[0]!.geloescht_am).toBeTruthy();

    svc.fail('delete_message', new ApiError('Forbidden', 403, { message: 'Nur eigene Nachrichten können gelöscht werden.' }));
    await thread.remove(thread.state.get().messages[0]!);
    expect(deps.alert).toHaveBeenCalledWith('Löschen fehlgeschlagen: Nur eigene Nachrichten können gelöscht werden.');
    thread.close();
  });

  it('muting sends the duration and reloads the list even when it fails', async () => {
    const { svc, thread, deps } = setup();
    await thread.open(ANNA);
    await thread.mute('8h');
    svc.fail('mute');
    await thread.mute('');
    expect(svc.callsOf('mute')).toEqual([
      { conversation_id: 1, dauer: '8h' },
      { conversation_id: 1, dauer: '' },
    ]);
    expect(deps.onListChanged).toHaveBeenCalledTimes(2);
    expect(deps.alert).not.toHaveBeenCalled();
    thread.close();
  });
});
