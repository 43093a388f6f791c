/*
 * Declares the table of GL function pointers and redirects the standard GL names to it. One list
 * macro holds a type and a name per function, and its users expand it to declare, define and look
 * up the pointers, so these steps cannot drift apart. The list is expanded into declarations
 * first, while the names are still plain, and the redirecting macros follow. A new function needs
 * both a row in the list and a redirecting macro. Calls through the names are valid only after
 * loadExtensions() or a true prepareGLCall(), and only where the pointer is not null.
 */
#pragma once

// Every GL function beyond version 1.1 is reached through a program-wide
// pointer that loadExtensions() fills once, after a GL context exists. The
// framework's own functions fill the table themselves on first use (see
// prepareGLCall); a program that calls these names itself calls
// loadExtensions() first, once its context is current.
// Callers use the standard names, those of the extensions
// (glActiveTextureARB, glTexImage3DEXT, ...) and those of core OpenGL 1.2 to
// 4.3 (glCreateShader, glBindVertexArray, ...), which a core-profile context
// offers where it drops the extension names:
// each name below is a macro for the pointer of that name in namespace
// glentry. The namespace is needed because gl.h already declares a few of
// these names as functions (the ARB multitexture and GL 1.2 imaging entries).
// Being variables, the pointers can be replaced, e.g. by a test that counts
// calls.

#include <GL/gl.h>
#include <GL/glext.h>

#include <atomic>

// The table in lookup order: X(prototype type from glext.h, entry point).
#define DEMOKIT_GL_ENTRY_POINTS(X) \
    /* GL_ARB_multitexture */ \
    X(PFNGLACTIVETEXTUREARBPROC, glActiveTextureARB) \
    X(PFNGLCLIENTACTIVETEXTUREARBPROC, glClientActiveTextureARB) \
    X(PFNGLMULTITEXCOORD1FARBPROC, glMultiTexCoord1fARB) \
    X(PFNGLMULTITEXCOORD1FVARBPROC, glMultiTexCoord1fvARB) \
    X(PFNGLMULTITEXCOORD2FARBPROC, glMultiTexCoord2fARB) \
    X(PFNGLMULTITEXCOORD2FVARBPROC, glMultiTexCoord2fvARB) \
    X(PFNGLMULTITEXCOORD3FARBPROC, glMultiTexCoord3fARB) \
    X(PFNGLMULTITEXCOORD3FVARBPROC, glMultiTexCoord3fvARB) \
    X(PFNGLMULTITEXCOORD4FARBPROC, glMultiTexCoord4fARB) \
    X(PFNGLMULTITEXCOORD4FVARBPROC, glMultiTexCoord4fvARB) \
    /* GL_EXT_fog_coord */ \
    X(PFNGLFOGCOORDFEXTPROC, glFogCoordfEXT) \
    /* GL_EXT_secondary_color */ \
    X(PFNGLSECONDARYCOLOR3FEXTPROC, glSecondaryColor3fEXT) \
    X(PFNGLSECONDARYCOLOR3FVEXTPROC, glSecondaryColor3fvEXT) \
    X(PFNGLSECONDARYCOLORPOINTEREXTPROC, glSecondaryColorPointerEXT) \
    /* GL_NV_register_combiners */ \
    X(PFNGLCOMBINERPARAMETERFVNVPROC, glCombinerParameterfvNV) \
    X(PFNGLCOMBINERPARAMETERIVNVPROC, glCombinerParameterivNV) \
    X(PFNGLCOMBINERPARAMETERFNVPROC, glCombinerParameterfNV) \
    X(PFNGLCOMBINERPARAMETERINVPROC, glCombinerParameteriNV) \
    X(PFNGLCOMBINERINPUTNVPROC, glCombinerInputNV) \
    X(PFNGLCOMBINEROUTPUTNVPROC, glCombinerOutputNV) \
    X(PFNGLFINALCOMBINERINPUTNVPROC, glFinalCombinerInputNV) \
    /* GL_ARB_vertex_buffer_object */ \
    X(PFNGLBINDBUFFERARBPROC, glBindBufferARB) \
    X(PFNGLDELETEBUFFERSARBPROC, glDeleteBuffersARB) \
    X(PFNGLGENBUFFERSARBPROC, glGenBuffersARB) \
    X(PFNGLISBUFFERARBPROC, glIsBufferARB) \
    X(PFNGLBUFFERDATAARBPROC, glBufferDataARB) \
    X(PFNGLBUFFERSUBDATAARBPROC, glBufferSubDataARB) \
    X(PFNGLGETBUFFERSUBDATAARBPROC, glGetBufferSubDataARB) \
    X(PFNGLMAPBUFFERARBPROC, glMapBufferARB) \
    X(PFNGLUNMAPBUFFERARBPROC, glUnmapBufferARB) \
    X(PFNGLGETBUFFERPARAMETERIVARBPROC, glGetBufferParameterivARB) \
    X(PFNGLGETBUFFERPOINTERVARBPROC, glGetBufferPointervARB) \
    /* GL_NV_occlusion_query */ \
    X(PFNGLGENOCCLUSIONQUERIESNVPROC, glGenOcclusionQueriesNV) \
    X(PFNGLBEGINOCCLUSIONQUERYNVPROC, glBeginOcclusionQueryNV) \
    X(PFNGLENDOCCLUSIONQUERYNVPROC, glEndOcclusionQueryNV) \
    X(PFNGLGETOCCLUSIONQUERYIVNVPROC, glGetOcclusionQueryivNV) \
    /* GL_ARB_vertex_program / GL_ARB_fragment_program */ \
    X(PFNGLGENPROGRAMSARBPROC, glGenProgramsARB) \
    X(PFNGLDELETEPROGRAMSARBPROC, glDeleteProgramsARB) \
    X(PFNGLBINDPROGRAMARBPROC, glBindProgramARB) \
    X(PFNGLISPROGRAMARBPROC, glIsProgramARB) \
    X(PFNGLPROGRAMSTRINGARBPROC, glProgramStringARB) \
    X(PFNGLGETPROGRAMIVARBPROC, glGetProgramivARB) \
    X(PFNGLVERTEXATTRIB4FARBPROC, glVertexAttrib4fARB) \
    X(PFNGLVERTEXATTRIB4FVARBPROC, glVertexAttrib4fvARB) \
    X(PFNGLVERTEXATTRIB3FARBPROC, glVertexAttrib3fARB) \
    X(PFNGLVERTEXATTRIB3FVARBPROC, glVertexAttrib3fvARB) \
    X(PFNGLVERTEXATTRIBPOINTERARBPROC, glVertexAttribPointerARB) \
    X(PFNGLENABLEVERTEXATTRIBARRAYARBPROC, glEnableVertexAttribArrayARB) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYARBPROC, glDisableVertexAttribArrayARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FARBPROC, glProgramLocalParameter4fARB) \
    X(PFNGLPROGRAMLOCALPARAMETER4FVARBPROC, glProgramLocalParameter4fvARB) \
    X(PFNGLGETPROGRAMLOCALPARAMETERFVARBPROC, glGetProgramLocalParameterfvARB) \
    X(PFNGLPROGRAMENVPARAMETER4FARBPROC, glProgramEnvParameter4fARB) \
    X(PFNGLPROGRAMENVPARAMETER4FVARBPROC, glProgramEnvParameter4fvARB) \
    X(PFNGLGETPROGRAMENVPARAMETERFVARBPROC, glGetProgramEnvParameterfvARB) \
    /* GL_EXT_texture3D */ \
    X(PFNGLTEXIMAGE3DEXTPROC, glTexImage3DEXT) \
    /* GL_ARB_texture_compression */ \
    X(PFNGLCOMPRESSEDTEXIMAGE3DARBPROC, glCompressedTexImage3DARB) \
    X(PFNGLCOMPRESSEDTEXIMAGE2DARBPROC, glCompressedTexImage2DARB) \
    X(PFNGLCOMPRESSEDTEXIMAGE1DARBPROC, glCompressedTexImage1DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE3DARBPROC, glCompressedTexSubImage3DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DARBPROC, glCompressedTexSubImage2DARB) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE1DARBPROC, glCompressedTexSubImage1DARB) \
    X(PFNGLGETCOMPRESSEDTEXIMAGEARBPROC, glGetCompressedTexImageARB) \
    /* GL_ARB_point_parameters */ \
    X(PFNGLPOINTPARAMETERFARBPROC, glPointParameterfARB) \
    X(PFNGLPOINTPARAMETERFVARBPROC, glPointParameterfvARB) \
    /* GL_ARB_occlusion_query */ \
    X(PFNGLGENQUERIESARBPROC, glGenQueriesARB) \
    X(PFNGLDELETEQUERIESARBPROC, glDeleteQueriesARB) \
    X(PFNGLISQUERYARBPROC, glIsQueryARB) \
    X(PFNGLBEGINQUERYARBPROC, glBeginQueryARB) \
    X(PFNGLENDQUERYARBPROC, glEndQueryARB) \
    X(PFNGLGETQUERYIVARBPROC, glGetQueryivARB) \
    X(PFNGLGETQUERYOBJECTIVARBPROC, glGetQueryObjectivARB) \
    X(PFNGLGETQUERYOBJECTUIVARBPROC, glGetQueryObjectuivARB) \
    /* GL_ARB_shader_objects */ \
    X(PFNGLDELETEOBJECTARBPROC, glDeleteObjectARB) \
    X(PFNGLGETHANDLEARBPROC, glGetHandleARB) \
    X(PFNGLDETACHOBJECTARBPROC, glDetachObjectARB) \
    X(PFNGLCREATESHADEROBJECTARBPROC, glCreateShaderObjectARB) \
    X(PFNGLSHADERSOURCEARBPROC, glShaderSourceARB) \
    X(PFNGLCOMPILESHADERARBPROC, glCompileShaderARB) \
    X(PFNGLCREATEPROGRAMOBJECTARBPROC, glCreateProgramObjectARB) \
    X(PFNGLATTACHOBJECTARBPROC, glAttachObjectARB) \
    X(PFNGLLINKPROGRAMARBPROC, glLinkProgramARB) \
    X(PFNGLUSEPROGRAMOBJECTARBPROC, glUseProgramObjectARB) \
    X(PFNGLVALIDATEPROGRAMARBPROC, glValidateProgramARB) \
    X(PFNGLUNIFORM1FARBPROC, glUniform1fARB) \
    X(PFNGLUNIFORM2FARBPROC, glUniform2fARB) \
    X(PFNGLUNIFORM3FARBPROC, glUniform3fARB) \
    X(PFNGLUNIFORM4FARBPROC, glUniform4fARB) \
    X(PFNGLUNIFORM1IARBPROC, glUniform1iARB) \
    X(PFNGLUNIFORM2IARBPROC, glUniform2iARB) \
    X(PFNGLUNIFORM3IARBPROC, glUniform3iARB) \
    X(PFNGLUNIFORM4IARBPROC, glUniform4iARB) \
    X(PFNGLUNIFORM1FVARBPROC, glUniform1fvARB) \
    X(PFNGLUNIFORM2FVARBPROC, glUniform2fvARB) \
    X(PFNGLUNIFORM3FVARBPROC, glUniform3fvARB) \
    X(PFNGLUNIFORM4FVARBPROC, glUniform4fvARB) \
    X(PFNGLUNIFORM1IVARBPROC, glUniform1ivARB) \
    X(PFNGLUNIFORM2IVARBPROC, glUniform2ivARB) \
    X(PFNGLUNIFORM3IVARBPROC, glUniform3ivARB) \
    X(PFNGLUNIFORM4IVARBPROC, glUniform4ivARB) \
    X(PFNGLUNIFORMMATRIX2FVARBPROC, glUniformMatrix2fvARB) \
    X(PFNGLUNIFORMMATRIX3FVARBPROC, glUniformMatrix3fvARB) \
    X(PFNGLUNIFORMMATRIX4FVARBPROC, glUniformMatrix4fvARB) \
    X(PFNGLGETOBJECTPARAMETERFVARBPROC, glGetObjectParameterfvARB) \
    X(PFNGLGETOBJECTPARAMETERIVARBPROC, glGetObjectParameterivARB) \
    X(PFNGLGETINFOLOGARBPROC, glGetInfoLogARB) \
    X(PFNGLGETATTACHEDOBJECTSARBPROC, glGetAttachedObjectsARB) \
    X(PFNGLGETUNIFORMLOCATIONARBPROC, glGetUniformLocationARB) \
    X(PFNGLGETACTIVEUNIFORMARBPROC, glGetActiveUniformARB) \
    X(PFNGLGETUNIFORMFVARBPROC, glGetUniformfvARB) \
    X(PFNGLGETUNIFORMIVARBPROC, glGetUniformivARB) \
    X(PFNGLGETSHADERSOURCEARBPROC, glGetShaderSourceARB) \
    /* GL_ARB_vertex_shader */ \
    X(PFNGLBINDATTRIBLOCATIONARBPROC, glBindAttribLocationARB) \
    X(PFNGLGETACTIVEATTRIBARBPROC, glGetActiveAttribARB) \
    X(PFNGLGETATTRIBLOCATIONARBPROC, glGetAttribLocationARB) \
    X(PFNGLGETVERTEXATTRIBFVARBPROC, glGetVertexAttribfvARB) \
    /* GL_EXT_stencil_two_side */ \
    X(PFNGLACTIVESTENCILFACEEXTPROC, glActiveStencilFaceEXT) \
    /* GL_EXT_depth_bounds_test */ \
    X(PFNGLDEPTHBOUNDSEXTPROC, glDepthBoundsEXT) \
    /* GL_EXT_framebuffer_object */ \
    X(PFNGLISRENDERBUFFEREXTPROC, glIsRenderbufferEXT) \
    X(PFNGLBINDRENDERBUFFEREXTPROC, glBindRenderbufferEXT) \
    X(PFNGLDELETERENDERBUFFERSEXTPROC, glDeleteRenderbuffersEXT) \
    X(PFNGLGENRENDERBUFFERSEXTPROC, glGenRenderbuffersEXT) \
    X(PFNGLRENDERBUFFERSTORAGEEXTPROC, glRenderbufferStorageEXT) \
    X(PFNGLGETRENDERBUFFERPARAMETERIVEXTPROC, glGetRenderbufferParameterivEXT) \
    X(PFNGLISFRAMEBUFFEREXTPROC, glIsFramebufferEXT) \
    X(PFNGLBINDFRAMEBUFFEREXTPROC, glBindFramebufferEXT) \
    X(PFNGLDELETEFRAMEBUFFERSEXTPROC, glDeleteFramebuffersEXT) \
    X(PFNGLGENFRAMEBUFFERSEXTPROC, glGenFramebuffersEXT) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC, glCheckFramebufferStatusEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE1DEXTPROC, glFramebufferTexture1DEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE2DEXTPROC, glFramebufferTexture2DEXT) \
    X(PFNGLFRAMEBUFFERTEXTURE3DEXTPROC, glFramebufferTexture3DEXT) \
    X(PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC, glFramebufferRenderbufferEXT) \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC, glGetFramebufferAttachmentParameterivEXT) \
    X(PFNGLGENERATEMIPMAPEXTPROC, glGenerateMipmapEXT) \
    /* GL_ARB_color_buffer_float */ \
    X(PFNGLCLAMPCOLORARBPROC, glClampColorARB) \
    /* OpenGL 2.0 separate stencil */ \
    X(PFNGLSTENCILFUNCSEPARATEPROC, glStencilFuncSeparate) \
    X(PFNGLSTENCILOPSEPARATEPROC, glStencilOpSeparate) \
    X(PFNGLSTENCILMASKSEPARATEPROC, glStencilMaskSeparate) \
    /* Blending (core) */ \
    X(PFNGLBLENDEQUATIONPROC, glBlendEquation) \
    X(PFNGLBLENDEQUATIONSEPARATEPROC, glBlendEquationSeparate) \
    X(PFNGLBLENDFUNCSEPARATEPROC, glBlendFuncSeparate) \
    X(PFNGLBLENDCOLORPROC, glBlendColor) \
    /* Draw buffers */ \
    X(PFNGLDRAWBUFFERSPROC, glDrawBuffers) \
    X(PFNGLDRAWBUFFERSATIPROC, glDrawBuffersATI) \
    /* GL_EXT_texture_integer */ \
    X(PFNGLTEXPARAMETERIIVEXTPROC, glTexParameterIivEXT) \
    X(PFNGLTEXPARAMETERIUIVEXTPROC, glTexParameterIuivEXT) \
    X(PFNGLGETTEXPARAMETERIIVEXTPROC, glGetTexParameterIivEXT) \
    X(PFNGLGETTEXPARAMETERIUIVEXTPROC, glGetTexParameterIuivEXT) \
    X(PFNGLCLEARCOLORIIEXTPROC, glClearColorIiEXT) \
    X(PFNGLCLEARCOLORIUIEXTPROC, glClearColorIuiEXT) \
    /* GL_EXT_draw_instanced */ \
    X(PFNGLDRAWARRAYSINSTANCEDEXTPROC, glDrawArraysInstancedEXT) \
    X(PFNGLDRAWELEMENTSINSTANCEDEXTPROC, glDrawElementsInstancedEXT) \
    /* GL_EXT_texture_buffer_object */ \
    X(PFNGLTEXBUFFEREXTPROC, glTexBufferEXT) \
    /* GL_EXT_gpu_shader4 */ \
    X(PFNGLBINDFRAGDATALOCATIONEXTPROC, glBindFragDataLocationEXT) \
    X(PFNGLGETFRAGDATALOCATIONEXTPROC, glGetFragDataLocationEXT) \
    X(PFNGLUNIFORM1UIEXTPROC, glUniform1uiEXT) \
    X(PFNGLUNIFORM2UIEXTPROC, glUniform2uiEXT) \
    X(PFNGLUNIFORM3UIEXTPROC, glUniform3uiEXT) \
    X(PFNGLUNIFORM4UIEXTPROC, glUniform4uiEXT) \
    X(PFNGLUNIFORM1UIVEXTPROC, glUniform1uivEXT) \
    X(PFNGLUNIFORM2UIVEXTPROC, glUniform2uivEXT) \
    X(PFNGLUNIFORM3UIVEXTPROC, glUniform3uivEXT) \
    X(PFNGLUNIFORM4UIVEXTPROC, glUniform4uivEXT) \
    X(PFNGLVERTEXATTRIBI1IEXTPROC, glVertexAttribI1iEXT) \
    X(PFNGLVERTEXATTRIBI2IEXTPROC, glVertexAttribI2iEXT) \
    X(PFNGLVERTEXATTRIBI3IEXTPROC, glVertexAttribI3iEXT) \
    X(PFNGLVERTEXATTRIBI4IEXTPROC, glVertexAttribI4iEXT) \
    X(PFNGLVERTEXATTRIBI1UIEXTPROC, glVertexAttribI1uiEXT) \
    X(PFNGLVERTEXATTRIBI2UIEXTPROC, glVertexAttribI2uiEXT) \
    X(PFNGLVERTEXATTRIBI3UIEXTPROC, glVertexAttribI3uiEXT) \
    X(PFNGLVERTEXATTRIBI4UIEXTPROC, glVertexAttribI4uiEXT) \
    X(PFNGLVERTEXATTRIBI1IVEXTPROC, glVertexAttribI1ivEXT) \
    X(PFNGLVERTEXATTRIBI2IVEXTPROC, glVertexAttribI2ivEXT) \
    X(PFNGLVERTEXATTRIBI3IVEXTPROC, glVertexAttribI3ivEXT) \
    X(PFNGLVERTEXATTRIBI4IVEXTPROC, glVertexAttribI4ivEXT) \
    X(PFNGLVERTEXATTRIBI1UIVEXTPROC, glVertexAttribI1uivEXT) \
    X(PFNGLVERTEXATTRIBI2UIVEXTPROC, glVertexAttribI2uivEXT) \
    X(PFNGLVERTEXATTRIBI3UIVEXTPROC, glVertexAttribI3uivEXT) \
    X(PFNGLVERTEXATTRIBI4UIVEXTPROC, glVertexAttribI4uivEXT) \
    X(PFNGLVERTEXATTRIBI4BVEXTPROC, glVertexAttribI4bvEXT) \
    X(PFNGLVERTEXATTRIBI4SVEXTPROC, glVertexAttribI4svEXT) \
    X(PFNGLVERTEXATTRIBI4UBVEXTPROC, glVertexAttribI4ubvEXT) \
    X(PFNGLVERTEXATTRIBI4USVEXTPROC, glVertexAttribI4usvEXT) \
    X(PFNGLVERTEXATTRIBIPOINTEREXTPROC, glVertexAttribIPointerEXT) \
    X(PFNGLGETVERTEXATTRIBIIVEXTPROC, glGetVertexAttribIivEXT) \
    X(PFNGLGETVERTEXATTRIBIUIVEXTPROC, glGetVertexAttribIuivEXT) \
    /* GL_EXT_geometry_shader4 */ \
    X(PFNGLPROGRAMPARAMETERIEXTPROC, glProgramParameteriEXT) \
    X(PFNGLFRAMEBUFFERTEXTUREEXTPROC, glFramebufferTextureEXT) \
    X(PFNGLFRAMEBUFFERTEXTURELAYEREXTPROC, glFramebufferTextureLayerEXT) \
    X(PFNGLFRAMEBUFFERTEXTUREFACEEXTPROC, glFramebufferTextureFaceEXT) \
    /* OpenGL 1.2 */ \
    X(PFNGLTEXIMAGE3DPROC, glTexImage3D) \
    X(PFNGLTEXSUBIMAGE3DPROC, glTexSubImage3D) \
    X(PFNGLCOPYTEXSUBIMAGE3DPROC, glCopyTexSubImage3D) \
    X(PFNGLDRAWRANGEELEMENTSPROC, glDrawRangeElements) \
    /* OpenGL 1.3 */ \
    X(PFNGLACTIVETEXTUREPROC, glActiveTexture) \
    X(PFNGLSAMPLECOVERAGEPROC, glSampleCoverage) \
    X(PFNGLCOMPRESSEDTEXIMAGE3DPROC, glCompressedTexImage3D) \
    X(PFNGLCOMPRESSEDTEXIMAGE2DPROC, glCompressedTexImage2D) \
    X(PFNGLCOMPRESSEDTEXIMAGE1DPROC, glCompressedTexImage1D) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE3DPROC, glCompressedTexSubImage3D) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE2DPROC, glCompressedTexSubImage2D) \
    X(PFNGLCOMPRESSEDTEXSUBIMAGE1DPROC, glCompressedTexSubImage1D) \
    X(PFNGLGETCOMPRESSEDTEXIMAGEPROC, glGetCompressedTexImage) \
    /* OpenGL 1.4 */ \
    X(PFNGLMULTIDRAWARRAYSPROC, glMultiDrawArrays) \
    X(PFNGLMULTIDRAWELEMENTSPROC, glMultiDrawElements) \
    /* OpenGL 1.5 */ \
    X(PFNGLGENQUERIESPROC, glGenQueries) \
    X(PFNGLDELETEQUERIESPROC, glDeleteQueries) \
    X(PFNGLISQUERYPROC, glIsQuery) \
    X(PFNGLBEGINQUERYPROC, glBeginQuery) \
    X(PFNGLENDQUERYPROC, glEndQuery) \
    X(PFNGLGETQUERYIVPROC, glGetQueryiv) \
    X(PFNGLGETQUERYOBJECTIVPROC, glGetQueryObjectiv) \
    X(PFNGLGETQUERYOBJECTUIVPROC, glGetQueryObjectuiv) \
    X(PFNGLBINDBUFFERPROC, glBindBuffer) \
    X(PFNGLDELETEBUFFERSPROC, glDeleteBuffers) \
    X(PFNGLGENBUFFERSPROC, glGenBuffers) \
    X(PFNGLISBUFFERPROC, glIsBuffer) \
    X(PFNGLBUFFERDATAPROC, glBufferData) \
    X(PFNGLBUFFERSUBDATAPROC, glBufferSubData) \
    X(PFNGLGETBUFFERSUBDATAPROC, glGetBufferSubData) \
    X(PFNGLMAPBUFFERPROC, glMapBuffer) \
    X(PFNGLUNMAPBUFFERPROC, glUnmapBuffer) \
    X(PFNGLGETBUFFERPARAMETERIVPROC, glGetBufferParameteriv) \
    X(PFNGLGETBUFFERPOINTERVPROC, glGetBufferPointerv) \
    /* OpenGL 2.0 */ \
    X(PFNGLATTACHSHADERPROC, glAttachShader) \
    X(PFNGLBINDATTRIBLOCATIONPROC, glBindAttribLocation) \
    X(PFNGLCOMPILESHADERPROC, glCompileShader) \
    X(PFNGLCREATEPROGRAMPROC, glCreateProgram) \
    X(PFNGLCREATESHADERPROC, glCreateShader) \
    X(PFNGLDELETEPROGRAMPROC, glDeleteProgram) \
    X(PFNGLDELETESHADERPROC, glDeleteShader) \
    X(PFNGLDETACHSHADERPROC, glDetachShader) \
    X(PFNGLDISABLEVERTEXATTRIBARRAYPROC, glDisableVertexAttribArray) \
    X(PFNGLENABLEVERTEXATTRIBARRAYPROC, glEnableVertexAttribArray) \
    X(PFNGLGETACTIVEATTRIBPROC, glGetActiveAttrib) \
    X(PFNGLGETACTIVEUNIFORMPROC, glGetActiveUniform) \
    X(PFNGLGETATTACHEDSHADERSPROC, glGetAttachedShaders) \
    X(PFNGLGETATTRIBLOCATIONPROC, glGetAttribLocation) \
    X(PFNGLGETPROGRAMIVPROC, glGetProgramiv) \
    X(PFNGLGETPROGRAMINFOLOGPROC, glGetProgramInfoLog) \
    X(PFNGLGETSHADERIVPROC, glGetShaderiv) \
    X(PFNGLGETSHADERINFOLOGPROC, glGetShaderInfoLog) \
    X(PFNGLGETSHADERSOURCEPROC, glGetShaderSource) \
    X(PFNGLGETUNIFORMLOCATIONPROC, glGetUniformLocation) \
    X(PFNGLGETUNIFORMFVPROC, glGetUniformfv) \
    X(PFNGLGETUNIFORMIVPROC, glGetUniformiv) \
    X(PFNGLGETVERTEXATTRIBFVPROC, glGetVertexAttribfv) \
    X(PFNGLGETVERTEXATTRIBIVPROC, glGetVertexAttribiv) \
    X(PFNGLGETVERTEXATTRIBPOINTERVPROC, glGetVertexAttribPointerv) \
    X(PFNGLISPROGRAMPROC, glIsProgram) \
    X(PFNGLISSHADERPROC, glIsShader) \
    X(PFNGLLINKPROGRAMPROC, glLinkProgram) \
    X(PFNGLSHADERSOURCEPROC, glShaderSource) \
    X(PFNGLUSEPROGRAMPROC, glUseProgram) \
    X(PFNGLUNIFORM1FPROC, glUniform1f) \
    X(PFNGLUNIFORM2FPROC, glUniform2f) \
    X(PFNGLUNIFORM3FPROC, glUniform3f) \
    X(PFNGLUNIFORM4FPROC, glUniform4f) \
    X(PFNGLUNIFORM1IPROC, glUniform1i) \
    X(PFNGLUNIFORM2IPROC, glUniform2i) \
    X(PFNGLUNIFORM3IPROC, glUniform3i) \
    X(PFNGLUNIFORM4IPROC, glUniform4i) \
    X(PFNGLUNIFORM1FVPROC, glUniform1fv) \
    X(PFNGLUNIFORM2FVPROC, glUniform2fv) \
    X(PFNGLUNIFORM3FVPROC, glUniform3fv) \
    X(PFNGLUNIFORM4FVPROC, glUniform4fv) \
    X(PFNGLUNIFORM1IVPROC, glUniform1iv) \
    X(PFNGLUNIFORM2IVPROC, glUniform2iv) \
    X(PFNGLUNIFORM3IVPROC, glUniform3iv) \
    X(PFNGLUNIFORM4IVPROC, glUniform4iv) \
    X(PFNGLUNIFORMMATRIX2FVPROC, glUniformMatrix2fv) \
    X(PFNGLUNIFORMMATRIX3FVPROC, glUniformMatrix3fv) \
    X(PFNGLUNIFORMMATRIX4FVPROC, glUniformMatrix4fv) \
    X(PFNGLVALIDATEPROGRAMPROC, glValidateProgram) \
    X(PFNGLVERTEXATTRIB1FPROC, glVertexAttrib1f) \
    X(PFNGLVERTEXATTRIB2FPROC, glVertexAttrib2f) \
    X(PFNGLVERTEXATTRIB3FPROC, glVertexAttrib3f) \
    X(PFNGLVERTEXATTRIB4FPROC, glVertexAttrib4f) \
    X(PFNGLVERTEXATTRIB1FVPROC, glVertexAttrib1fv) \
    X(PFNGLVERTEXATTRIB2FVPROC, glVertexAttrib2fv) \
    X(PFNGLVERTEXATTRIB3FVPROC, glVertexAttrib3fv) \
    X(PFNGLVERTEXATTRIB4FVPROC, glVertexAttrib4fv) \
    X(PFNGLVERTEXATTRIBPOINTERPROC, glVertexAttribPointer) \
    /* OpenGL 3.0 */ \
    X(PFNGLGETSTRINGIPROC, glGetStringi) \
    X(PFNGLGETINTEGERI_VPROC, glGetIntegeri_v) \
    X(PFNGLCLAMPCOLORPROC, glClampColor) \
    X(PFNGLBEGINTRANSFORMFEEDBACKPROC, glBeginTransformFeedback) \
    X(PFNGLENDTRANSFORMFEEDBACKPROC, glEndTransformFeedback) \
    X(PFNGLBINDBUFFERRANGEPROC, glBindBufferRange) \
    X(PFNGLBINDBUFFERBASEPROC, glBindBufferBase) \
    X(PFNGLTRANSFORMFEEDBACKVARYINGSPROC, glTransformFeedbackVaryings) \
    X(PFNGLGETTRANSFORMFEEDBACKVARYINGPROC, glGetTransformFeedbackVarying) \
    X(PFNGLVERTEXATTRIBIPOINTERPROC, glVertexAttribIPointer) \
    X(PFNGLBINDFRAGDATALOCATIONPROC, glBindFragDataLocation) \
    X(PFNGLGETFRAGDATALOCATIONPROC, glGetFragDataLocation) \
    X(PFNGLUNIFORM1UIPROC, glUniform1ui) \
    X(PFNGLUNIFORM2UIPROC, glUniform2ui) \
    X(PFNGLUNIFORM3UIPROC, glUniform3ui) \
    X(PFNGLUNIFORM4UIPROC, glUniform4ui) \
    X(PFNGLUNIFORM1UIVPROC, glUniform1uiv) \
    X(PFNGLUNIFORM4UIVPROC, glUniform4uiv) \
    X(PFNGLCLEARBUFFERIVPROC, glClearBufferiv) \
    X(PFNGLCLEARBUFFERUIVPROC, glClearBufferuiv) \
    X(PFNGLCLEARBUFFERFVPROC, glClearBufferfv) \
    X(PFNGLCLEARBUFFERFIPROC, glClearBufferfi) \
    X(PFNGLISRENDERBUFFERPROC, glIsRenderbuffer) \
    X(PFNGLBINDRENDERBUFFERPROC, glBindRenderbuffer) \
    X(PFNGLDELETERENDERBUFFERSPROC, glDeleteRenderbuffers) \
    X(PFNGLGENRENDERBUFFERSPROC, glGenRenderbuffers) \
    X(PFNGLRENDERBUFFERSTORAGEPROC, glRenderbufferStorage) \
    X(PFNGLGETRENDERBUFFERPARAMETERIVPROC, glGetRenderbufferParameteriv) \
    X(PFNGLISFRAMEBUFFERPROC, glIsFramebuffer) \
    X(PFNGLBINDFRAMEBUFFERPROC, glBindFramebuffer) \
    X(PFNGLDELETEFRAMEBUFFERSPROC, glDeleteFramebuffers) \
    X(PFNGLGENFRAMEBUFFERSPROC, glGenFramebuffers) \
    X(PFNGLCHECKFRAMEBUFFERSTATUSPROC, glCheckFramebufferStatus) \
    X(PFNGLFRAMEBUFFERTEXTURE1DPROC, glFramebufferTexture1D) \
    X(PFNGLFRAMEBUFFERTEXTURE2DPROC, glFramebufferTexture2D) \
    X(PFNGLFRAMEBUFFERTEXTURE3DPROC, glFramebufferTexture3D) \
    X(PFNGLFRAMEBUFFERRENDERBUFFERPROC, glFramebufferRenderbuffer) \
    X(PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVPROC, glGetFramebufferAttachmentParameteriv) \
    X(PFNGLGENERATEMIPMAPPROC, glGenerateMipmap) \
    X(PFNGLBLITFRAMEBUFFERPROC, glBlitFramebuffer) \
    X(PFNGLRENDERBUFFERSTORAGEMULTISAMPLEPROC, glRenderbufferStorageMultisample) \
    X(PFNGLFRAMEBUFFERTEXTURELAYERPROC, glFramebufferTextureLayer) \
    X(PFNGLMAPBUFFERRANGEPROC, glMapBufferRange) \
    X(PFNGLFLUSHMAPPEDBUFFERRANGEPROC, glFlushMappedBufferRange) \
    X(PFNGLBINDVERTEXARRAYPROC, glBindVertexArray) \
    X(PFNGLDELETEVERTEXARRAYSPROC, glDeleteVertexArrays) \
    X(PFNGLGENVERTEXARRAYSPROC, glGenVertexArrays) \
    X(PFNGLISVERTEXARRAYPROC, glIsVertexArray) \
    /* OpenGL 3.1 */ \
    X(PFNGLDRAWARRAYSINSTANCEDPROC, glDrawArraysInstanced) \
    X(PFNGLDRAWELEMENTSINSTANCEDPROC, glDrawElementsInstanced) \
    X(PFNGLTEXBUFFERPROC, glTexBuffer) \
    X(PFNGLPRIMITIVERESTARTINDEXPROC, glPrimitiveRestartIndex) \
    X(PFNGLCOPYBUFFERSUBDATAPROC, glCopyBufferSubData) \
    X(PFNGLGETUNIFORMINDICESPROC, glGetUniformIndices) \
    X(PFNGLGETACTIVEUNIFORMSIVPROC, glGetActiveUniformsiv) \
    X(PFNGLGETUNIFORMBLOCKINDEXPROC, glGetUniformBlockIndex) \
    X(PFNGLGETACTIVEUNIFORMBLOCKIVPROC, glGetActiveUniformBlockiv) \
    X(PFNGLUNIFORMBLOCKBINDINGPROC, glUniformBlockBinding) \
    /* OpenGL 3.2 */ \
    X(PFNGLDRAWELEMENTSBASEVERTEXPROC, glDrawElementsBaseVertex) \
    X(PFNGLDRAWELEMENTSINSTANCEDBASEVERTEXPROC, glDrawElementsInstancedBaseVertex) \
    X(PFNGLFENCESYNCPROC, glFenceSync) \
    X(PFNGLDELETESYNCPROC, glDeleteSync) \
    X(PFNGLCLIENTWAITSYNCPROC, glClientWaitSync) \
    X(PFNGLGETINTEGER64VPROC, glGetInteger64v) \
    X(PFNGLFRAMEBUFFERTEXTUREPROC, glFramebufferTexture) \
    X(PFNGLTEXIMAGE2DMULTISAMPLEPROC, glTexImage2DMultisample) \
    /* OpenGL 3.3 */ \
    X(PFNGLBINDFRAGDATALOCATIONINDEXEDPROC, glBindFragDataLocationIndexed) \
    X(PFNGLGENSAMPLERSPROC, glGenSamplers) \
    X(PFNGLDELETESAMPLERSPROC, glDeleteSamplers) \
    X(PFNGLISSAMPLERPROC, glIsSampler) \
    X(PFNGLBINDSAMPLERPROC, glBindSampler) \
    X(PFNGLSAMPLERPARAMETERIPROC, glSamplerParameteri) \
    X(PFNGLSAMPLERPARAMETERFPROC, glSamplerParameterf) \
    X(PFNGLSAMPLERPARAMETERFVPROC, glSamplerParameterfv) \
    X(PFNGLGETSAMPLERPARAMETERIVPROC, glGetSamplerParameteriv) \
    X(PFNGLQUERYCOUNTERPROC, glQueryCounter) \
    X(PFNGLGETQUERYOBJECTI64VPROC, glGetQueryObjecti64v) \
    X(PFNGLGETQUERYOBJECTUI64VPROC, glGetQueryObjectui64v) \
    X(PFNGLVERTEXATTRIBDIVISORPROC, glVertexAttribDivisor) \
    /* OpenGL 4.2 */ \
    X(PFNGLDRAWELEMENTSINSTANCEDBASEINSTANCEPROC, glDrawElementsInstancedBaseInstance) \
    X(PFNGLTEXSTORAGE2DPROC, glTexStorage2D) \
    X(PFNGLTEXSTORAGE3DPROC, glTexStorage3D) \
    X(PFNGLMEMORYBARRIERPROC, glMemoryBarrier) \
    /* OpenGL 4.3 */ \
    X(PFNGLDEBUGMESSAGECONTROLPROC, glDebugMessageControl) \
    X(PFNGLDEBUGMESSAGEINSERTPROC, glDebugMessageInsert) \
    X(PFNGLDEBUGMESSAGECALLBACKPROC, glDebugMessageCallback) \
    X(PFNGLGETDEBUGMESSAGELOGPROC, glGetDebugMessageLog) \
    X(PFNGLPUSHDEBUGGROUPPROC, glPushDebugGroup) \
    X(PFNGLPOPDEBUGGROUPPROC, glPopDebugGroup) \
    X(PFNGLOBJECTLABELPROC, glObjectLabel)

namespace glentry {
// The redirecting macros must not be defined yet at this point. With them, the name would expand
// to a qualified one, which cannot introduce a new variable inside the namespace.
#define DEMOKIT_DECLARE_ENTRY_POINT(type, name) extern type name;
// Expands to one extern declaration per row. Each including source file sees the same variables,
// which are defined once in EntryPoints.cpp.
DEMOKIT_GL_ENTRY_POINTS(DEMOKIT_DECLARE_ENTRY_POINT)
#undef DEMOKIT_DECLARE_ENTRY_POINT

// Set once loadExtensions() has filled the table, which it does only with a
// context current.
extern std::atomic<bool> loaded;
} // namespace glentry

// Looks every entry point up on the first call made with a context current;
// later calls return at once. A call without one looks nothing up and leaves
// the table to the next call, so a program may call it before its window
// exists. Any thread may call it; the table is filled once.
void loadExtensions();

// True when the calling thread has a current GL context, without which no
// GL call may be made (a program-wide object's clean-up at exit, say).
bool hasCurrentGLContext();

// What every function of the framework that calls GL does first, so that a
// program never has to remember loadExtensions(): fills the table when it is
// not filled yet and answers whether the calling thread has a current
// context. Without one it answers false and reports, as an error of source
// (the subsystem: "mesh", "texture", ...) through the message sink,
// "CALLER: no current GL context; open a window or a headless context first",
// once per caller in the life of the process, so that a frame loop without a
// context says so once. The caller then makes no GL call and gives its
// failure result.
bool prepareGLCall(const char* source, const char* caller);

// The name on the right is not expanded again, since a macro is not replaced inside its own
// expansion. These macros take no parameters, so a name also works without a call: it can be
// tested for null, assigned or have its address taken. The GL headers are included further up,
// before these lines, so their own prototypes are read with the plain names.
#define glActiveTextureARB glentry::glActiveTextureARB
// Selects the unit for client-side texture coordinate arrays, a state separate from the one
// glActiveTextureARB sets: changing one leaves the other as it was. It has no core twin, as core
// profiles have no client arrays.
#define glClientActiveTextureARB glentry::glClientActiveTextureARB
// These set the current texture coordinate of one unit, named as GL_TEXTURE0_ARB plus its index.
// The digit is the number of floats, which the fv forms read from the pointer. They belong to the
// fixed-function pipeline and have no twin to fall back on.
#define glMultiTexCoord1fARB glentry::glMultiTexCoord1fARB
#define glMultiTexCoord1fvARB glentry::glMultiTexCoord1fvARB
#define glMultiTexCoord2fARB glentry::glMultiTexCoord2fARB
#define glMultiTexCoord2fvARB glentry::glMultiTexCoord2fvARB
#define glMultiTexCoord3fARB glentry::glMultiTexCoord3fARB
#define glMultiTexCoord3fvARB glentry::glMultiTexCoord3fvARB
#define glMultiTexCoord4fARB glentry::glMultiTexCoord4fARB
#define glMultiTexCoord4fvARB glentry::glMultiTexCoord4fvARB
// The value is used for fog only while the fog coordinate source is set to the per-vertex
// coordinate; by default fog uses the fragment's depth.
#define glFogCoordfEXT glentry::glFogCoordfEXT
// The secondary colour shows in unlit fixed-function drawing only while GL_COLOR_SUM_EXT is
// enabled. The fv form reads three floats, as this colour has no alpha of its own to set.
#define glSecondaryColor3fEXT glentry::glSecondaryColor3fEXT
#define glSecondaryColor3fvEXT glentry::glSecondaryColor3fvEXT
// Stores the pointer and not the data: a client array must stay alive until the draw call. With a
// buffer bound to GL_ARRAY_BUFFER the pointer is taken as a byte offset into it.
#define glSecondaryColorPointerEXT glentry::glSecondaryColorPointerEXT
// The combiner functions exist only with GL_NV_register_combiners and have no twin, so callers
// test for the extension first. The number of general stages that can be set up is limited by
// GL_MAX_GENERAL_COMBINERS_NV, which printDriverInfo() shows.
#define glCombinerParameterfvNV glentry::glCombinerParameterfvNV
#define glCombinerParameterivNV glentry::glCombinerParameterivNV
#define glCombinerParameterfNV glentry::glCombinerParameterfNV
#define glCombinerParameteriNV glentry::glCombinerParameteriNV
#define glCombinerInputNV glentry::glCombinerInputNV
#define glCombinerOutputNV glentry::glCombinerOutputNV
// Sets an input of the last stage, which follows the general ones and produces the fragment's
// colour. It therefore takes no stage argument, unlike glCombinerInputNV.
#define glFinalCombinerInputNV glentry::glFinalCombinerInputNV
// Each of the eleven ARB buffer functions has a core twin. Both names work on the same buffer
// objects, so a buffer made through one family can be bound or deleted through the other.
#define glBindBufferARB glentry::glBindBufferARB
// Deleting a bound buffer resets that binding to 0 in the current context. Zeros and unknown names
// in the list are ignored.
#define glDeleteBuffersARB glentry::glDeleteBuffersARB
#define glGenBuffersARB glentry::glGenBuffersARB
#define glIsBufferARB glentry::glIsBufferARB
// Makes a new data store and drops the old one, so its size may change. A null data pointer
// reserves the space and leaves the contents undefined. glBufferSubDataARB keeps the store, and
// its range must fit inside it.
#define glBufferDataARB glentry::glBufferDataARB
#define glBufferSubDataARB glentry::glBufferSubDataARB
#define glGetBufferSubDataARB glentry::glGetBufferSubDataARB
// Returns null on failure, so test the result before writing. The pointer is dead after unmapping,
// and the buffer must be unmapped before a draw call reads it.
#define glMapBufferARB glentry::glMapBufferARB
// Returns GL_FALSE when the contents were lost while mapped; the data must then be written again.
#define glUnmapBufferARB glentry::glUnmapBufferARB
#define glGetBufferParameterivARB glentry::glGetBufferParameterivARB
#define glGetBufferPointervARB glentry::glGetBufferPointervARB
// Occlusion queries in their older vendor form, without a twin. Their objects are not those of
// glGenQueriesARB, so names must not be mixed between the two families.
#define glGenOcclusionQueriesNV glentry::glGenOcclusionQueriesNV
#define glBeginOcclusionQueryNV glentry::glBeginOcclusionQueryNV
#define glEndOcclusionQueryNV glentry::glEndOcclusionQueryNV
#define glGetOcclusionQueryivNV glentry::glGetOcclusionQueryivNV
// These manage assembly programs, which are not GLSL program objects. The likeness of names
// misleads: glIsProgramARB and glGetProgramivARB are not the extension forms of glIsProgram and
// glGetProgramiv, and the latter pair even differs in its first argument, a target against a
// program. For this reason they must not be paired in the twin list.
#define glGenProgramsARB glentry::glGenProgramsARB
#define glDeleteProgramsARB glentry::glDeleteProgramsARB
#define glBindProgramARB glentry::glBindProgramARB
#define glIsProgramARB glentry::glIsProgramARB
// Loads the program text into the program bound to the target. The length is passed explicitly, so
// the text needs no closing zero. After an error, GL_PROGRAM_ERROR_POSITION_ARB tells where
// parsing stopped.
#define glProgramStringARB glentry::glProgramStringARB
#define glGetProgramivARB glentry::glGetProgramivARB
// Generic attributes serve assembly programs and GLSL alike, so these have core twins. The
// three-component forms set the fourth component to 1. In a compatibility context, setting
// attribute 0 between glBegin() and glEnd() emits a vertex.
#define glVertexAttrib4fARB glentry::glVertexAttrib4fARB
#define glVertexAttrib4fvARB glentry::glVertexAttrib4fvARB
#define glVertexAttrib3fARB glentry::glVertexAttrib3fARB
#define glVertexAttrib3fvARB glentry::glVertexAttrib3fvARB
// Captures the buffer bound to GL_ARRAY_BUFFER at the time of this call, not at the draw. Bind the
// buffer first; binding another one afterwards does not change the attribute.
#define glVertexAttribPointerARB glentry::glVertexAttribPointerARB
// An attribute that is not enabled takes its constant value for all vertices, the one set by the
// glVertexAttrib calls.
#define glEnableVertexAttribArrayARB glentry::glEnableVertexAttribArrayARB
#define glDisableVertexAttribArrayARB glentry::glDisableVertexAttribArrayARB
// Local parameters belong to the one program bound to the target and are kept with it. Each is a
// vector of four floats, so the fv forms read or write four.
#define glProgramLocalParameter4fARB glentry::glProgramLocalParameter4fARB
#define glProgramLocalParameter4fvARB glentry::glProgramLocalParameter4fvARB
#define glGetProgramLocalParameterfvARB glentry::glGetProgramLocalParameterfvARB
// Environment parameters are shared by all programs of the same target. Changing one therefore
// affects programs other than the bound one, unlike a local parameter.
#define glProgramEnvParameter4fARB glentry::glProgramEnvParameter4fARB
#define glProgramEnvParameter4fvARB glentry::glProgramEnvParameter4fvARB
#define glGetProgramEnvParameterfvARB glentry::glGetProgramEnvParameterfvARB
// Its internal format is a GLenum where glTexImage3D takes a GLint. The two pointer types
// therefore differ, and the twin's address needs a cast.
#define glTexImage3DEXT glentry::glTexImage3DEXT
// The image size argument must match exactly what the format needs for the dimensions, or the call
// fails. For a 16x16 image in DXT1, 4 x 4 blocks of 8 bytes make 128; in DXT5, with 16 bytes a
// block, it is 256.
#define glCompressedTexImage3DARB glentry::glCompressedTexImage3DARB
#define glCompressedTexImage2DARB glentry::glCompressedTexImage2DARB
#define glCompressedTexImage1DARB glentry::glCompressedTexImage1DARB
// Block-compressed formats can be updated only in whole blocks. With the S3TC formats, offsets
// must be multiples of 4, and so must sizes unless the region reaches the edge of the image.
#define glCompressedTexSubImage3DARB glentry::glCompressedTexSubImage3DARB
#define glCompressedTexSubImage2DARB glentry::glCompressedTexSubImage2DARB
#define glCompressedTexSubImage1DARB glentry::glCompressedTexSubImage1DARB
// Writes the whole level and takes no buffer size. Ask for GL_TEXTURE_COMPRESSED_IMAGE_SIZE first
// to know how much room it needs.
#define glGetCompressedTexImageARB glentry::glGetCompressedTexImageARB
// Set how point size falls off with distance and its limits. The list holds no core form of them,
// so they stay null when the driver gives no address for the ARB names. The fv form reads three
// floats for the attenuation and one for the other parameters.
#define glPointParameterfARB glentry::glPointParameterfARB
#define glPointParameterfvARB glentry::glPointParameterfvARB
// All eight ARB query functions have a core twin, so this family keeps working in a core profile
// that lists no GL_ARB_occlusion_query.
#define glGenQueriesARB glentry::glGenQueriesARB
#define glDeleteQueriesARB glentry::glDeleteQueriesARB
#define glIsQueryARB glentry::glIsQueryARB
// Only one query per target can be active at a time, and its result can be read only after
// glEndQueryARB.
#define glBeginQueryARB glentry::glBeginQueryARB
#define glEndQueryARB glentry::glEndQueryARB
#define glGetQueryivARB glentry::glGetQueryivARB
// Asking for GL_QUERY_RESULT_ARB waits until the GPU has finished. To avoid a stall, ask for
// GL_QUERY_RESULT_AVAILABLE_ARB first and read the result once that is true.
#define glGetQueryObjectivARB glentry::glGetQueryObjectivARB
#define glGetQueryObjectuivARB glentry::glGetQueryObjectuivARB
// One ARB function deletes shaders and programs alike, where core has glDeleteShader and
// glDeleteProgram. With no single match it has no twin, and neither has glGetHandleARB.
#define glDeleteObjectARB glentry::glDeleteObjectARB
#define glGetHandleARB glentry::glGetHandleARB
#define glDetachObjectARB glentry::glDetachObjectARB
// Creation has no twin, while compiling, linking and uniforms do. Code for core profiles must
// therefore create its objects with glCreateShader and glCreateProgram, whatever names it uses
// afterwards.
#define glCreateShaderObjectARB glentry::glCreateShaderObjectARB
// The strings are copied during the call, so the caller may free them at once. A null length array
// means each string ends in a zero byte.
#define glShaderSourceARB glentry::glShaderSourceARB
#define glCompileShaderARB glentry::glCompileShaderARB
#define glCreateProgramObjectARB glentry::glCreateProgramObjectARB
// Attaching a shader takes effect at the next link. Neither this function nor
// glUseProgramObjectARB has an entry in the twin list.
#define glAttachObjectARB glentry::glAttachObjectARB
#define glLinkProgramARB glentry::glLinkProgramARB
#define glUseProgramObjectARB glentry::glUseProgramObjectARB
// Checks the program against the GL state of the moment, so its answer holds only for that state.
// It is meant for debugging, just before a draw.
#define glValidateProgramARB glentry::glValidateProgramARB
// Uniform calls write to the program in use, not to one passed as an argument, so the program must
// be made current first. A location of -1 is ignored without an error, which lets callers skip a
// uniform that the linker removed.
#define glUniform1fARB glentry::glUniform1fARB
#define glUniform2fARB glentry::glUniform2fARB
#define glUniform3fARB glentry::glUniform3fARB
#define glUniform4fARB glentry::glUniform4fARB
// Samplers are set with the one-integer forms. The value is the unit's index, such as 2, and not
// the enum GL_TEXTURE2.
#define glUniform1iARB glentry::glUniform1iARB
#define glUniform2iARB glentry::glUniform2iARB
#define glUniform3iARB glentry::glUniform3iARB
#define glUniform4iARB glentry::glUniform4iARB
// The count is in array elements, not floats: glUniform3fvARB with a count of 2 reads 6 floats. A
// count above 1 is valid only for an array uniform.
#define glUniform1fvARB glentry::glUniform1fvARB
#define glUniform2fvARB glentry::glUniform2fvARB
#define glUniform3fvARB glentry::glUniform3fvARB
#define glUniform4fvARB glentry::glUniform4fvARB
#define glUniform1ivARB glentry::glUniform1ivARB
#define glUniform2ivARB glentry::glUniform2ivARB
#define glUniform3ivARB glentry::glUniform3ivARB
#define glUniform4ivARB glentry::glUniform4ivARB
// Matrices are read column by column unless the transpose argument is true. One matrix takes 4, 9
// or 16 floats for sizes 2, 3 and 4.
#define glUniformMatrix2fvARB glentry::glUniformMatrix2fvARB
#define glUniformMatrix3fvARB glentry::glUniformMatrix3fvARB
#define glUniformMatrix4fvARB glentry::glUniformMatrix4fvARB
// Answers for shaders and programs alike, such as compile and link status, where core splits the
// work between glGetShaderiv and glGetProgramiv. That is why the twin list has no match for it.
#define glGetObjectParameterfvARB glentry::glGetObjectParameterfvARB
#define glGetObjectParameterivARB glentry::glGetObjectParameterivARB
// The buffer size passed in counts the closing zero. The needed length comes from
// glGetObjectParameterivARB with GL_OBJECT_INFO_LOG_LENGTH_ARB.
#define glGetInfoLogARB glentry::glGetInfoLogARB
#define glGetAttachedObjectsARB glentry::glGetAttachedObjectsARB
// Valid only on a linked program, and a new link may change the locations. The answer is -1 for a
// name that is not an active uniform, including one declared but never used.
#define glGetUniformLocationARB glentry::glGetUniformLocationARB
#define glGetActiveUniformARB glentry::glGetActiveUniformARB
#define glGetUniformfvARB glentry::glGetUniformfvARB
#define glGetUniformivARB glentry::glGetUniformivARB
#define glGetShaderSourceARB glentry::glGetShaderSourceARB
// Takes effect at the next link. Calling it on a program already linked changes nothing until it
// is linked again.
#define glBindAttribLocationARB glentry::glBindAttribLocationARB
#define glGetActiveAttribARB glentry::glGetActiveAttribARB
#define glGetAttribLocationARB glentry::glGetAttribLocationARB
#define glGetVertexAttribfvARB glentry::glGetVertexAttribfvARB
// Chooses which face the ordinary stencil calls change while two-sided testing is enabled. Core
// uses functions with a face argument instead, such as glStencilFuncSeparate, so there is no twin.
#define glActiveStencilFaceEXT glentry::glActiveStencilFaceEXT
// Tests the depth already stored at the pixel, not that of the incoming fragment. The lower bound
// must not exceed the upper one.
#define glDepthBoundsEXT glentry::glDepthBoundsEXT
// Each EXT framebuffer and renderbuffer function of this family has a core twin. When an address
// comes from the twin, core rules apply: in a core profile only names obtained from
// glGenRenderbuffersEXT or glGenFramebuffersEXT can be bound.
#define glIsRenderbufferEXT glentry::glIsRenderbufferEXT
#define glBindRenderbufferEXT glentry::glBindRenderbufferEXT
#define glDeleteRenderbuffersEXT glentry::glDeleteRenderbuffersEXT
#define glGenRenderbuffersEXT glentry::glGenRenderbuffersEXT
#define glRenderbufferStorageEXT glentry::glRenderbufferStorageEXT
#define glGetRenderbufferParameterivEXT glentry::glGetRenderbufferParameterivEXT
#define glIsFramebufferEXT glentry::glIsFramebufferEXT
#define glBindFramebufferEXT glentry::glBindFramebufferEXT
#define glDeleteFramebuffersEXT glentry::glDeleteFramebuffersEXT
#define glGenFramebuffersEXT glentry::glGenFramebuffersEXT
// To be called after the attachments change and before drawing: rendering into an incomplete
// framebuffer is an error. It returns 0 if the call itself fails, so compare with the complete
// value and not with 0.
#define glCheckFramebufferStatusEXT glentry::glCheckFramebufferStatusEXT
// These attach one mipmap level of a texture to the bound framebuffer. Texture 0 detaches.
// Sampling the same level while drawing into it gives undefined results.
#define glFramebufferTexture1DEXT glentry::glFramebufferTexture1DEXT
#define glFramebufferTexture2DEXT glentry::glFramebufferTexture2DEXT
#define glFramebufferTexture3DEXT glentry::glFramebufferTexture3DEXT
#define glFramebufferRenderbufferEXT glentry::glFramebufferRenderbufferEXT
#define glGetFramebufferAttachmentParameterivEXT glentry::glGetFramebufferAttachmentParameterivEXT
// Builds the lower levels from the base level as it is now. After drawing into the texture or
// uploading to it, call it again or the smaller levels stay old.
#define glGenerateMipmapEXT glentry::glGenerateMipmapEXT
// In a core profile only the clamping of colours read back can be set. The vertex and fragment
// targets belong to the compatibility pipeline.
#define glClampColorARB glentry::glClampColorARB
// Set front and back stencil state in one pass without the selector of the EXT form.
// GL_FRONT_AND_BACK sets both faces to the same values.
#define glStencilFuncSeparate glentry::glStencilFuncSeparate
#define glStencilOpSeparate glentry::glStencilOpSeparate
#define glStencilMaskSeparate glentry::glStencilMaskSeparate
// Sets colour and alpha together, where the separate form takes one equation for each. With GL_MIN
// or GL_MAX the blend factors are ignored.
#define glBlendEquation glentry::glBlendEquation
#define glBlendEquationSeparate glentry::glBlendEquationSeparate
#define glBlendFuncSeparate glentry::glBlendFuncSeparate
#define glBlendColor glentry::glBlendColor
// Maps fragment outputs to colour attachments and is kept per framebuffer object, so it must be
// set for each one. The ATI form follows it as a pointer of its own and has no entry in the twin
// list.
#define glDrawBuffers glentry::glDrawBuffers
#define glDrawBuffersATI glentry::glDrawBuffersATI
// Pass border colours as unconverted integers, which integer textures need. The ordinary
// glTexParameteriv would treat the values as normalised and scale them.
#define glTexParameterIivEXT glentry::glTexParameterIivEXT
#define glTexParameterIuivEXT glentry::glTexParameterIuivEXT
#define glGetTexParameterIivEXT glentry::glGetTexParameterIivEXT
#define glGetTexParameterIuivEXT glentry::glGetTexParameterIuivEXT
// Set the clear value for integer colour buffers. Core's nearest functions, glClearBufferiv and
// glClearBufferuiv, clear at once and name the buffer, so they cannot stand in as twins.
#define glClearColorIiEXT glentry::glClearColorIiEXT
#define glClearColorIuiEXT glentry::glClearColorIuiEXT
// Both instanced EXT draws have core twins. The shader tells the copies apart by its instance
// number, which starts at 0.
#define glDrawArraysInstancedEXT glentry::glDrawArraysInstancedEXT
#define glDrawElementsInstancedEXT glentry::glDrawElementsInstancedEXT
// Links a buffer's store to the bound buffer texture without copying, so later writes to the
// buffer show up in the texture.
#define glTexBufferEXT glentry::glTexBufferEXT
// Like attribute locations, output locations are applied at the next link.
#define glBindFragDataLocationEXT glentry::glBindFragDataLocationEXT
#define glGetFragDataLocationEXT glentry::glGetFragDataLocationEXT
// For uniforms declared unsigned in the shader. Setting one of these with a signed or float call
// is an error and leaves the value unchanged.
#define glUniform1uiEXT glentry::glUniform1uiEXT
#define glUniform2uiEXT glentry::glUniform2uiEXT
#define glUniform3uiEXT glentry::glUniform3uiEXT
#define glUniform4uiEXT glentry::glUniform4uiEXT
#define glUniform1uivEXT glentry::glUniform1uivEXT
// This and the three-component form have no twin, and the list holds no core form of either. The
// one- and four-component vector forms do have twins.
#define glUniform2uivEXT glentry::glUniform2uivEXT
#define glUniform3uivEXT glentry::glUniform3uivEXT
#define glUniform4uivEXT glentry::glUniform4uivEXT
// Pass integers that the shader receives as integers, unconverted. None of these single-value
// calls has a twin; only the array form, glVertexAttribIPointerEXT, does. Components not given
// become 0, and the fourth becomes 1.
#define glVertexAttribI1iEXT glentry::glVertexAttribI1iEXT
#define glVertexAttribI2iEXT glentry::glVertexAttribI2iEXT
#define glVertexAttribI3iEXT glentry::glVertexAttribI3iEXT
#define glVertexAttribI4iEXT glentry::glVertexAttribI4iEXT
#define glVertexAttribI1uiEXT glentry::glVertexAttribI1uiEXT
#define glVertexAttribI2uiEXT glentry::glVertexAttribI2uiEXT
#define glVertexAttribI3uiEXT glentry::glVertexAttribI3uiEXT
#define glVertexAttribI4uiEXT glentry::glVertexAttribI4uiEXT
#define glVertexAttribI1ivEXT glentry::glVertexAttribI1ivEXT
#define glVertexAttribI2ivEXT glentry::glVertexAttribI2ivEXT
#define glVertexAttribI3ivEXT glentry::glVertexAttribI3ivEXT
#define glVertexAttribI4ivEXT glentry::glVertexAttribI4ivEXT
#define glVertexAttribI1uivEXT glentry::glVertexAttribI1uivEXT
#define glVertexAttribI2uivEXT glentry::glVertexAttribI2uivEXT
#define glVertexAttribI3uivEXT glentry::glVertexAttribI3uivEXT
#define glVertexAttribI4uivEXT glentry::glVertexAttribI4uivEXT
// These read four components of 8 or 16 bits and widen them to integers. They do not normalise: an
// unsigned byte of 255 arrives as 255 and not as 1.0.
#define glVertexAttribI4bvEXT glentry::glVertexAttribI4bvEXT
#define glVertexAttribI4svEXT glentry::glVertexAttribI4svEXT
#define glVertexAttribI4ubvEXT glentry::glVertexAttribI4ubvEXT
#define glVertexAttribI4usvEXT glentry::glVertexAttribI4usvEXT
#define glVertexAttribIPointerEXT glentry::glVertexAttribIPointerEXT
#define glGetVertexAttribIivEXT glentry::glGetVertexAttribIivEXT
#define glGetVertexAttribIuivEXT glentry::glGetVertexAttribIuivEXT
// Sets geometry shader options, such as the primitive types and the number of vertices it may
// emit. They must be set before linking. It has no twin here.
#define glProgramParameteriEXT glentry::glProgramParameteriEXT
// Attaches a whole level with all its layers, so that a geometry shader can choose the layer. The
// layer form attaches just one. Both have core twins, the face form has none.
#define glFramebufferTextureEXT glentry::glFramebufferTextureEXT
#define glFramebufferTextureLayerEXT glentry::glFramebufferTextureLayerEXT
#define glFramebufferTextureFaceEXT glentry::glFramebufferTextureFaceEXT
// From here on the names are mostly core ones. A non-null pointer does not prove support, since
// GLX can return addresses for functions the context lacks: compare getGLVersion() as well before
// relying on a newer function.
#define glTexImage3D glentry::glTexImage3D
// Replaces part of an existing level without allocating again. Unlike glTexImage3D it has no
// extension name in the list, so callers use this one throughout.
#define glTexSubImage3D glentry::glTexSubImage3D
#define glCopyTexSubImage3D glentry::glCopyTexSubImage3D
// The start and end values promise the range of indices used. An index outside that range breaks
// the promise, and what is drawn for it is undefined.
#define glDrawRangeElements glentry::glDrawRangeElements
// Also serves as the address behind glActiveTextureARB when that name has none. The unit is given
// as GL_TEXTURE0 plus its index.
#define glActiveTexture glentry::glActiveTexture
// Has an effect only with GL_SAMPLE_COVERAGE enabled and a multisampled target.
#define glSampleCoverage glentry::glSampleCoverage
#define glCompressedTexImage3D glentry::glCompressedTexImage3D
#define glCompressedTexImage2D glentry::glCompressedTexImage2D
#define glCompressedTexImage1D glentry::glCompressedTexImage1D
#define glCompressedTexSubImage3D glentry::glCompressedTexSubImage3D
#define glCompressedTexSubImage2D glentry::glCompressedTexSubImage2D
#define glCompressedTexSubImage1D glentry::glCompressedTexSubImage1D
#define glGetCompressedTexImage glentry::glGetCompressedTexImage
// The arrays of starts and counts must each hold as many items as the draw count says. In effect
// it is a loop of single draws with one call's overhead.
#define glMultiDrawArrays glentry::glMultiDrawArrays
#define glMultiDrawElements glentry::glMultiDrawElements
// An extension name and its core twin are two separate variables, even when they hold the same
// address. A test that replaces glBeginQuery to count calls does not see those made through
// glBeginQueryARB.
#define glGenQueries glentry::glGenQueries
#define glDeleteQueries glentry::glDeleteQueries
#define glIsQuery glentry::glIsQuery
#define glBeginQuery glentry::glBeginQuery
#define glEndQuery glentry::glEndQuery
#define glGetQueryiv glentry::glGetQueryiv
#define glGetQueryObjectiv glentry::glGetQueryObjectiv
#define glGetQueryObjectuiv glentry::glGetQueryObjectuiv
// Binding to GL_ELEMENT_ARRAY_BUFFER is recorded in the bound vertex array object, while
// GL_ARRAY_BUFFER is not part of it. Unbinding the index buffer while a vertex array is bound
// therefore takes it away from that vertex array.
#define glBindBuffer glentry::glBindBuffer
#define glDeleteBuffers glentry::glDeleteBuffers
#define glGenBuffers glentry::glGenBuffers
#define glIsBuffer glentry::glIsBuffer
#define glBufferData glentry::glBufferData
#define glBufferSubData glentry::glBufferSubData
#define glGetBufferSubData glentry::glGetBufferSubData
// Maps the whole buffer, with a single access enum. glMapBufferRange takes a part of it and flags
// that can avoid waiting for the GPU.
#define glMapBuffer glentry::glMapBuffer
#define glUnmapBuffer glentry::glUnmapBuffer
#define glGetBufferParameteriv glentry::glGetBufferParameteriv
#define glGetBufferPointerv glentry::glGetBufferPointerv
// A shader may be attached before it has source or is compiled; only linking needs it compiled.
#define glAttachShader glentry::glAttachShader
#define glBindAttribLocation glentry::glBindAttribLocation
#define glCompileShader glentry::glCompileShader
#define glCreateProgram glentry::glCreateProgram
// Returns 0 on failure, so test the result before giving it a source.
#define glCreateShader glentry::glCreateShader
// A program in use is only marked for deletion and goes away once it is no longer current.
#define glDeleteProgram glentry::glDeleteProgram
// A shader still attached lives on until it is detached or its program is deleted. This allows
// deleting shaders right after a successful link.
#define glDeleteShader glentry::glDeleteShader
#define glDetachShader glentry::glDetachShader
// The enabled state is kept in the bound vertex array object, so bind the right one before
// changing it.
#define glDisableVertexAttribArray glentry::glDisableVertexAttribArray
#define glEnableVertexAttribArray glentry::glEnableVertexAttribArray
#define glGetActiveAttrib glentry::glGetActiveAttrib
#define glGetActiveUniform glentry::glGetActiveUniform
#define glGetAttachedShaders glentry::glGetAttachedShaders
#define glGetAttribLocation glentry::glGetAttribLocation
// Link status must be asked after glLinkProgram, which does not itself report a failed build as a
// GL error.
#define glGetProgramiv glentry::glGetProgramiv
// Length from GL_INFO_LOG_LENGTH includes the closing zero and is 0 when there is no log.
#define glGetProgramInfoLog glentry::glGetProgramInfoLog
#define glGetShaderiv glentry::glGetShaderiv
#define glGetShaderInfoLog glentry::glGetShaderInfoLog
#define glGetShaderSource glentry::glGetShaderSource
// The core form takes the program as a GLuint, the ARB form a handle. An unknown name gives -1,
// which the uniform calls ignore.
#define glGetUniformLocation glentry::glGetUniformLocation
#define glGetUniformfv glentry::glGetUniformfv
#define glGetUniformiv glentry::glGetUniformiv
#define glGetVertexAttribfv glentry::glGetVertexAttribfv
#define glGetVertexAttribiv glentry::glGetVertexAttribiv
// Returns the stored pointer, which is a byte offset and not an address to read from when the
// attribute was set up with a buffer.
#define glGetVertexAttribPointerv glentry::glGetVertexAttribPointerv
#define glIsProgram glentry::glIsProgram
#define glIsShader glentry::glIsShader
#define glLinkProgram glentry::glLinkProgram
#define glShaderSource glentry::glShaderSource
// Has no ARB name paired with it, so core code must call this one. Program 0 means none, and
// drawing without a program gives undefined results in a core profile.
#define glUseProgram glentry::glUseProgram
// Uniform values are stored in the program and survive switching to another one. A successful new
// link resets them.
#define glUniform1f glentry::glUniform1f
#define glUniform2f glentry::glUniform2f
#define glUniform3f glentry::glUniform3f
#define glUniform4f glentry::glUniform4f
#define glUniform1i glentry::glUniform1i
#define glUniform2i glentry::glUniform2i
#define glUniform3i glentry::glUniform3i
#define glUniform4i glentry::glUniform4i
#define glUniform1fv glentry::glUniform1fv
#define glUniform2fv glentry::glUniform2fv
#define glUniform3fv glentry::glUniform3fv
#define glUniform4fv glentry::glUniform4fv
#define glUniform1iv glentry::glUniform1iv
#define glUniform2iv glentry::glUniform2iv
#define glUniform3iv glentry::glUniform3iv
#define glUniform4iv glentry::glUniform4iv
// A core profile has no matrix stack, so transformation matrices reach the shader through calls
// like these or through uniform blocks.
#define glUniformMatrix2fv glentry::glUniformMatrix2fv
#define glUniformMatrix3fv glentry::glUniformMatrix3fv
#define glUniformMatrix4fv glentry::glUniformMatrix4fv
#define glValidateProgram glentry::glValidateProgram
// Components not given are filled in: one float x becomes (x, 0, 0, 1). The value applies to
// vertices whose array for that attribute is disabled.
#define glVertexAttrib1f glentry::glVertexAttrib1f
#define glVertexAttrib2f glentry::glVertexAttrib2f
#define glVertexAttrib3f glentry::glVertexAttrib3f
#define glVertexAttrib4f glentry::glVertexAttrib4f
#define glVertexAttrib1fv glentry::glVertexAttrib1fv
#define glVertexAttrib2fv glentry::glVertexAttrib2fv
#define glVertexAttrib3fv glentry::glVertexAttrib3fv
#define glVertexAttrib4fv glentry::glVertexAttrib4fv
// A core profile needs a vertex array object bound here and a buffer bound to GL_ARRAY_BUFFER, as
// the last argument can then be only an offset.
#define glVertexAttribPointer glentry::glVertexAttribPointer
// Reads the extension list name by name, the only way in a core profile. queryCore() tests this
// pointer for null before calling it, as drivers below 3.0 need not have it.
#define glGetStringi glentry::glGetStringi
#define glGetIntegeri_v glentry::glGetIntegeri_v
#define glClampColor glentry::glClampColor
// While active, draws must use a primitive type compatible with the one passed in, and the program
// in use must not change.
#define glBeginTransformFeedback glentry::glBeginTransformFeedback
#define glEndTransformFeedback glentry::glEndTransformFeedback
// The offset must be a multiple of the alignment the driver reports for the target, for instance
// 256 for uniform buffers on some hardware. This call and glBindBufferBase also change the
// target's ordinary binding.
#define glBindBufferRange glentry::glBindBufferRange
#define glBindBufferBase glentry::glBindBufferBase
// The choice of captured outputs applies from the next link.
#define glTransformFeedbackVaryings glentry::glTransformFeedbackVaryings
#define glGetTransformFeedbackVarying glentry::glGetTransformFeedbackVarying
#define glVertexAttribIPointer glentry::glVertexAttribIPointer
#define glBindFragDataLocation glentry::glBindFragDataLocation
#define glGetFragDataLocation glentry::glGetFragDataLocation
#define glUniform1ui glentry::glUniform1ui
#define glUniform2ui glentry::glUniform2ui
#define glUniform3ui glentry::glUniform3ui
#define glUniform4ui glentry::glUniform4ui
// The list has the core vector form for one and for four components only; the scalar forms cover
// all sizes from 1 to 4.
#define glUniform1uiv glentry::glUniform1uiv
#define glUniform4uiv glentry::glUniform4uiv
// Clears one draw buffer, named by its index in the glDrawBuffers list, and leaves the clear
// colour state alone.
#define glClearBufferiv glentry::glClearBufferiv
#define glClearBufferuiv glentry::glClearBufferuiv
#define glClearBufferfv glentry::glClearBufferfv
// Clears depth and stencil in one call. The buffer argument must be GL_DEPTH_STENCIL and the index
// 0.
#define glClearBufferfi glentry::glClearBufferfi
#define glIsRenderbuffer glentry::glIsRenderbuffer
#define glBindRenderbuffer glentry::glBindRenderbuffer
#define glDeleteRenderbuffers glentry::glDeleteRenderbuffers
#define glGenRenderbuffers glentry::glGenRenderbuffers
#define glRenderbufferStorage glentry::glRenderbufferStorage
// Reads from the bound renderbuffer, which is why getReadFramebufferSize() binds the attachment's
// renderbuffer before it asks for the size.
#define glGetRenderbufferParameteriv glentry::glGetRenderbufferParameteriv
#define glIsFramebuffer glentry::glIsFramebuffer
// GL_FRAMEBUFFER binds for drawing and reading together; the two separate targets allow different
// objects, as a blit needs. Framebuffer 0 is the window's own.
#define glBindFramebuffer glentry::glBindFramebuffer
#define glDeleteFramebuffers glentry::glDeleteFramebuffers
#define glGenFramebuffers glentry::glGenFramebuffers
#define glCheckFramebufferStatus glentry::glCheckFramebufferStatus
#define glFramebufferTexture1D glentry::glFramebufferTexture1D
#define glFramebufferTexture2D glentry::glFramebufferTexture2D
#define glFramebufferTexture3D glentry::glFramebufferTexture3D
#define glFramebufferRenderbuffer glentry::glFramebufferRenderbuffer
#define glGetFramebufferAttachmentParameteriv glentry::glGetFramebufferAttachmentParameteriv
#define glGenerateMipmap glentry::glGenerateMipmap
// Copies from the read to the draw framebuffer. Resolving a multisampled source needs rectangles
// of equal size, and depth or stencil can be copied only with GL_NEAREST.
#define glBlitFramebuffer glentry::glBlitFramebuffer
// All attachments of one framebuffer must have the same number of samples, or it is incomplete.
#define glRenderbufferStorageMultisample glentry::glRenderbufferStorageMultisample
#define glFramebufferTextureLayer glentry::glFramebufferTextureLayer
#define glMapBufferRange glentry::glMapBufferRange
// Valid only on a range mapped with GL_MAP_FLUSH_EXPLICIT_BIT. The offset counts from the start of
// the mapped range: with a range mapped at byte 1024, flushing byte 1100 needs offset 76.
#define glFlushMappedBufferRange glentry::glFlushMappedBufferRange
// A core profile draws only with a vertex array object bound. These objects are not shared between
// contexts, unlike buffers and textures, so each context needs its own.
#define glBindVertexArray glentry::glBindVertexArray
#define glDeleteVertexArrays glentry::glDeleteVertexArrays
#define glGenVertexArrays glentry::glGenVertexArrays
#define glIsVertexArray glentry::glIsVertexArray
#define glDrawArraysInstanced glentry::glDrawArraysInstanced
#define glDrawElementsInstanced glentry::glDrawElementsInstanced
#define glTexBuffer glentry::glTexBuffer
// The index takes effect only with GL_PRIMITIVE_RESTART enabled.
#define glPrimitiveRestartIndex glentry::glPrimitiveRestartIndex
// Copies on the GPU between two bound buffers. Within one buffer the two ranges must not overlap.
#define glCopyBufferSubData glentry::glCopyBufferSubData
#define glGetUniformIndices glentry::glGetUniformIndices
#define glGetActiveUniformsiv glentry::glGetActiveUniformsiv
// An unknown block gives GL_INVALID_INDEX, the largest unsigned value, and not -1 as uniform
// locations do.
#define glGetUniformBlockIndex glentry::glGetUniformBlockIndex
#define glGetActiveUniformBlockiv glentry::glGetActiveUniformBlockiv
// Assigns a block of the program to a binding point, where glBindBufferBase puts the buffer.
// Linking again resets the assignment.
#define glUniformBlockBinding glentry::glUniformBlockBinding
// Adds the base to each index after reading it: index 3 with base 100 fetches vertex 103. Several
// meshes can so share one buffer and keep small indices.
#define glDrawElementsBaseVertex glentry::glDrawElementsBaseVertex
#define glDrawElementsInstancedBaseVertex glentry::glDrawElementsInstancedBaseVertex
#define glFenceSync glentry::glFenceSync
#define glDeleteSync glentry::glDeleteSync
// Pass GL_SYNC_FLUSH_COMMANDS_BIT on the first wait, as a fence still waiting in the command queue
// may otherwise never signal. The timeout is in nanoseconds.
#define glClientWaitSync glentry::glClientWaitSync
#define glGetInteger64v glentry::glGetInteger64v
#define glFramebufferTexture glentry::glFramebufferTexture
#define glTexImage2DMultisample glentry::glTexImage2DMultisample
// The index selects the first or second colour input of the blender, for dual-source blending.
#define glBindFragDataLocationIndexed glentry::glBindFragDataLocationIndexed
#define glGenSamplers glentry::glGenSamplers
#define glDeleteSamplers glentry::glDeleteSamplers
#define glIsSampler glentry::glIsSampler
// Takes the plain unit number, 0 for the first, and not GL_TEXTURE0. While bound, the sampler
// overrides the texture's own filter and wrap settings; sampler 0 gives them back.
#define glBindSampler glentry::glBindSampler
#define glSamplerParameteri glentry::glSamplerParameteri
#define glSamplerParameterf glentry::glSamplerParameterf
#define glSamplerParameterfv glentry::glSamplerParameterfv
#define glGetSamplerParameteriv glentry::glGetSamplerParameteriv
// Records the time at which all earlier commands are complete.
#define glQueryCounter glentry::glQueryCounter
#define glGetQueryObjecti64v glentry::glGetQueryObjecti64v
// Times are in nanoseconds, and 32 bits overflow after about 4.29 seconds, so timestamps need the
// 64-bit forms.
#define glGetQueryObjectui64v glentry::glGetQueryObjectui64v
// A divisor of 0 advances the attribute per vertex, 1 per instance and 2 every second instance. It
// stays set for later draws with the same vertex array.
#define glVertexAttribDivisor glentry::glVertexAttribDivisor
#define glDrawElementsInstancedBaseInstance glentry::glDrawElementsInstancedBaseInstance
// Allocates all levels at once, after which size and format are fixed and only the sub-image calls
// can fill them. A full chain for 256x256 has 9 levels, down to 1x1.
#define glTexStorage2D glentry::glTexStorage2D
#define glTexStorage3D glentry::glTexStorage3D
// The bits name how the data will be used next, not how the shader wrote it.
#define glMemoryBarrier glentry::glMemoryBarrier
#define glDebugMessageControl glentry::glDebugMessageControl
#define glDebugMessageInsert glentry::glDebugMessageInsert
// The driver may call back from another thread unless GL_DEBUG_OUTPUT_SYNCHRONOUS is enabled.
#define glDebugMessageCallback glentry::glDebugMessageCallback
#define glGetDebugMessageLog glentry::glGetDebugMessageLog
// Each push needs a matching pop. The pop also restores the message filters set since the push.
#define glPushDebugGroup glentry::glPushDebugGroup
#define glPopDebugGroup glentry::glPopDebugGroup
#define glObjectLabel glentry::glObjectLabel
