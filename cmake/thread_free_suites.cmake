# The suites of threaded test programs (mirvok_threaded_tests) that start no thread and no child
# process, by program: they stay out of the ThreadSanitizer run, which would only start them.
# Each still runs in the other trees, where its test process fails if by its end it has started
# either (testing/thread_free_check.cpp), and a suite named here that its program lacks stops
# the test listing. A suite not named here runs under ThreadSanitizer too.

set(MIRVOK_THREAD_FREE_SUITES_mirvok-im-client-tests
  DirectCallbackTest
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok-outbox-storage-tests
  FailOutboxSendTest
  GroupStatusCheckTest
  PendingSendTest
  UnreadSnapshotJobTest
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok-transport-tests
  EndpointLines
  GatheringStream
  LoopbackHost
  UsableLines
  WebSocketTarget
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_api_client_tests
  ApiClientSession
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_core_tests
  AccountStoreTest
  BackupVerifierTest
  CacheConversationsTest
  CacheErrorTexts
  CacheLegacyCopy
  CacheStatement
  CacheUnreadTest
  CaptchaDimension
  CaptchaImage
  CollectionSteps
  ConversationSnapshotStore
  ConversationSnapshotTest
  DesktopActivationTest
  DeviceIdFile
  Digest
  ForwardItems
  ForwardPayload
  HasNonDigit
  HistoryDirtyTest
  ImLibraryTest
  KeyboardRows
  LibraryLoaderTest
  ListChecks
  LoopbackHost
  MediaRebase
  MessageIds
  MessageOrigins
  NoticeScope
  OutboxContentJsonTest
  OutboxTest
  OutgoingPayload
  PayloadDetail
  PayloadMedia
  PayloadPreview
  RequestUtilTexts
  RestTexts
  SavedCredentialsTest
  SdkMessageRecordTest
  SdkStorePageTest
  SdkStoreWrappersTest
  ServerRecords
  Settings
  StoreKeyJsonTest
  StoreLibraryTest
  TableRows
  TextBoundaryTest
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_desktop_update_tests
  DesktopUpdateAddress
  DesktopUpdateInstallerArguments
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_dev_service_tests
  DevQrTicketsTest
  DevServiceTls
  DevStore
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_directory_groups_tests
  GroupModerationRules
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_http_tests
  BodyErrorText
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_line_catalog_tests
  LineCatalogSmokeTest
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_messages_tests
  ConversationSyncReply
  FinishedStreamPayload
  ForwardDedup
  PaymentEnvelopeTest
  RedPacketClaimRecordTest
  RedPacketIdTest
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_sdk_history_tests
  ConversationListSyncTest
  ConversationPageTest
  HistoryFlushTest
  HistoryPagesTest
  HistoryPushTest
  ImageSignatureTest
  MessageChangesTest
  SideTablesTest
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_service_records_tests
  DirectoryRecords
  ResponseReaders
  UpdateInfo
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_sign_in_transfer_tests
  AttachmentPaths
  GroupPathSegment
  ImEndpointReading
  ImageMime
  UrlReferences
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_worker_dispatch_tests
  Handover
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_worker_frame_tests
  SavedSession
)

set(MIRVOK_THREAD_FREE_SUITES_mirvok_worker_jobs_tests
  HistoryJobsTest
  KeptAccountStoreTest
  ReplyDownload
)

set(MIRVOK_THREAD_FREE_SUITES_tazu-e2e-tests
  CallerTransportPoll
  TazuLibrary
  TransportWakeupExport
)

set(MIRVOK_THREAD_FREE_SUITES_tazu-tests
  ByteReader
  ByteWriter
  ConnackDecoder
  DefaultRandomSource
  Envelopes
  EpollDispatcherTest
  EpollDispatcherWait
  ExternalConnectionTest
  FixedHeader
  FrameBuffer
  HeartbeatTest
  KeyAgreement
  MessageDecoder
  MessageSign
  PacketDecoders
  PacketEncoders
  PayloadCipher
  RandomFill
  RandomHex
  ReasonCodes
  ReconnectTest
  ServerCodec
  SessionTest
  TcpConnectionTest
  TextStreams
  TransportWakeupTest
  X25519
)
