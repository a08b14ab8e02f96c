# Brings lottie-web 5.13.0 through `npm pack` and writes its SVG-renderer player to OUTPUT, after
# checking the package against its pinned SHA-512 (npm's integrity
# sha512-+gfBXl6sxXMPe8tKQm7qzLnUy5DUPJPKIyRHwtpCpyUEYjHYRJC/5gjUvdkuO2c3JllrPtHXH5UJJK8LRYl5yQ==)
# and the player against its size. Nothing unchecked reaches the program.
# cmake -DWORK_DIR=<dir> -DOUTPUT=<file> -P fetch_lottie.cmake
set(package lottie-web-5.13.0.tgz)
set(pinned_sha512 fa07c15e5eacc5730f7bcb4a426eeaccb9d4cb90d43c93ca232447c2da42a725046231d84490bfe608d4bdd92e3b673726596b3ed1d71f950924af0b458979c9)
set(player_bytes 168394)

file(MAKE_DIRECTORY ${WORK_DIR})
if(EXISTS ${WORK_DIR}/${package})
  file(SHA512 ${WORK_DIR}/${package} kept_sha512)
  if(NOT kept_sha512 STREQUAL pinned_sha512)
    file(REMOVE ${WORK_DIR}/${package})
  endif()
endif()
if(NOT EXISTS ${WORK_DIR}/${package})
  execute_process(
    COMMAND npm pack lottie-web@5.13.0 --pack-destination ${WORK_DIR} --cache ${WORK_DIR}/npm-cache
      --silent
    RESULT_VARIABLE pack_result)
  if(NOT pack_result EQUAL 0)
    message(FATAL_ERROR "npm pack lottie-web@5.13.0 failed (${pack_result})")
  endif()
endif()
file(SHA512 ${WORK_DIR}/${package} sha512)
if(NOT sha512 STREQUAL pinned_sha512)
  file(REMOVE ${WORK_DIR}/${package})
  message(FATAL_ERROR "lottie-web 5.13.0 does not match its pinned integrity")
endif()
file(REMOVE_RECURSE ${WORK_DIR}/package)
file(ARCHIVE_EXTRACT INPUT ${WORK_DIR}/${package} DESTINATION ${WORK_DIR}
  PATTERNS package/build/player/lottie_light.min.js)
set(player ${WORK_DIR}/package/build/player/lottie_light.min.js)
file(SIZE ${player} size)
if(NOT size EQUAL player_bytes)
  message(FATAL_ERROR "lottie_light.min.js has ${size} bytes, not ${player_bytes}")
endif()
file(COPY_FILE ${player} ${OUTPUT} ONLY_IF_DIFFERENT)
