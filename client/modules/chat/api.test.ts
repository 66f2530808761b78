import { describe } from 'vitest';
import { requestTable, addressTable, testBlob } from '../../core/api/testing/request-table';
import { chatApi } from './api';

describe('media addresses', () => {
  addressTable([
    ['chatFileUrl', chatApi.chatFileUrl('uploads/2026/Bild 1&2.jpg'), '/api/chat/file?path=uploads%2F2026%2FBild%201%262.jpg'],
  ]);
});

describe('requests', () => {
  requestTable([
    ['chatRpc default params', () => chatApi.chatRpc('whoami'), 'POST', '/api/chat/rpc', { action: 'whoami', params: {} }],
    ['chatUpload names an unnamed file "datei"', () => chatApi.chatUpload(testBlob(), 12), 'POST', '/api/chat/upload', { conversation_id: '12', datei: { file: 'datei', size: 1 } }],
  ]);
});
