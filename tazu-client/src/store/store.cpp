/*
 * Gives each repository the same connection object, which is declared first and so is built before
 * them and destroyed after them.
 */
#include "store/store.hpp"

namespace qv::im::store {

Store::Store()
    : message_repository_(database_),
      conversation_repository_(database_),
      channel_repository_(database_),
      member_repository_(database_),
      reminder_repository_(database_),
      reaction_repository_(database_),
      message_service_(message_repository_, conversation_repository_) {}

}  // namespace qv::im::store
