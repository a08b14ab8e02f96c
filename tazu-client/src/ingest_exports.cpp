// The exported ingest of a message that arrived in real time: message and conversation in one
// transaction, the conversation callback after the commit.
#include "export_call.hpp"
#include "store/transaction.hpp"

extern "C" {

TAZU_API tazu_err tazu_store_ingest_message(tazu_store* store, const tazu_message* message,
                                            tazu_conversation* out) {
    if (message == nullptr || message->channel_id == nullptr || message->client_msg_no == nullptr) {
        return TAZU_ERR_INVALID_ARGUMENT;
    }
    return qv::im::store::call(store, [&](tazu_store& handle) {
        auto& service = handle.store.message_service();
        const qv::im::store::MessageRecord record = qv::im::store::to_message_record(*message);
        qv::im::store::IngestResult result;
        {
            qv::im::store::ImmediateTransaction transaction(handle.store.database());
            if (!transaction.active()) {
                return TAZU_ERR_FAILED;
            }
            result = service.ingest(record);
            if (!result.ok || !transaction.commit()) {
                return TAZU_ERR_FAILED;
            }
        }
        if (result.changed) {
            service.notify({record.channel_id, record.channel_type});
        }
        if (out != nullptr) {
            *out =
                qv::im::store::to_tazu_conversation(result.conversation, handle.texts.conversation);
        }
        return TAZU_OK;
    });
}

}  // extern "C"
