import { describe, expect, it } from 'vitest';
import { ApiError } from '../../core/api';
import { calendarErrorText, errorText, isRefusal, offReason } from './chat-errors';

describe('chat errors', () => {
  it.each<[string, unknown, boolean, string, string]>([
    ['module off', new ApiError('Forbidden', 403, { code: 'module_not_enabled', message: 'Modul aus' }), true, 'Das Modul „Chat" ist für diese Firma nicht freigeschaltet.', 'Modul aus'],
    ['account refused', new ApiError('Bad Request', 400, { error: 'no_identity' }), true, 'Der Chat steht für dieses Konto gerade nicht zur Verfügung.', 'Bad Request'],
    ['server error', new ApiError('Internal', 500, 'not json'), false, 'Der Chat steht für dieses Konto gerade nicht zur Verfügung.', 'Internal'],
    ['network', new TypeError('Failed to fetch'), false, 'Der Chat steht für dieses Konto gerade nicht zur Verfügung.', 'Failed to fetch'],
  ])('%s', (_, e, refused, reason, text) => {
    expect(isRefusal(e)).toBe(refused);
    expect(offReason(e)).toBe(reason);
    expect(errorText(e)).toBe(text);
  });

  it.each<[unknown, string]>([
    [new ApiError('Forbidden', 403, { error: 'module_not_enabled' }), 'Für diese Firma ist das Kalender-Modul nicht freigeschaltet.'],
    [new ApiError('Bad', 400, { error: 'Titel fehlt', message: 'x' }), 'Titel fehlt'],
    [new ApiError('Bad', 400, { message: 'Start fehlt' }), 'Start fehlt'],
    [new Error('offline'), 'offline'],
  ])('calendar import error %#', (e, text) => {
    expect(calendarErrorText(e)).toBe(text);
  });
});
