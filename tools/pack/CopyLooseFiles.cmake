# Copies the loose files of the cooked data root (shader sources) into the
# packed bundle root: cmake -DFROM=<cooked> -DTO=<pack> -P CopyLooseFiles.cmake
file(GLOB loose "${FROM}/*.vsh" "${FROM}/*.fsh")
foreach(file ${loose})
  file(COPY ${file} DESTINATION ${TO})
endforeach()
