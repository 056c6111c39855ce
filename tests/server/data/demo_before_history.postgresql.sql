--
-- PostgreSQL database dump
--


-- Dumped from database version 15.18 (Debian 15.18-0+deb12u1)
-- Dumped by pg_dump version 15.18 (Debian 15.18-0+deb12u1)

SET statement_timeout = 0;
SET lock_timeout = 0;
SET idle_in_transaction_session_timeout = 0;
SET client_encoding = 'UTF8';
SET standard_conforming_strings = on;
SELECT pg_catalog.set_config('search_path', '', false);
SET check_function_bodies = false;
SET xmloption = content;
SET client_min_messages = warning;
SET row_security = off;

SET default_tablespace = '';

SET default_table_access_method = heap;

--
-- Name: alocamobra; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.alocamobra (
    nralocacao integer NOT NULL,
    cdfilial character varying(4) NOT NULL,
    nrorcaevento character varying(10) NOT NULL,
    nrseqorcaeve character(2) NOT NULL,
    nrturno character varying(2) NOT NULL,
    cdproduto character varying(10) NOT NULL,
    nmprofissional character varying(50) NOT NULL
);


--
-- Name: cliente; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.cliente (
    cdcliente character varying(21) NOT NULL,
    nrinsjurclie character varying(14) NOT NULL,
    nmfantclie character varying(50) NOT NULL,
    nmrazsocclie character varying(50) NOT NULL,
    idtpijurclie character(1) NOT NULL,
    CONSTRAINT cliente_idtpijurclie_check CHECK ((idtpijurclie = ANY (ARRAY['F'::bpchar, 'J'::bpchar])))
);


--
-- Name: contapagarmobra; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.contapagarmobra (
    nrcontapagar integer NOT NULL,
    cdfilial character varying(4) NOT NULL,
    nrorcaevento character varying(10) NOT NULL,
    nrseqorcaeve character(2) NOT NULL,
    nrturno character varying(2) NOT NULL,
    cdproduto character varying(10) NOT NULL,
    nmprofissional character varying(50) NOT NULL,
    vrcontapagar double precision NOT NULL,
    dtgeracao timestamp(0) without time zone NOT NULL
);


--
-- Name: filial; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.filial (
    cdfilial character varying(4) NOT NULL,
    nmfilial character varying(50) NOT NULL
);


--
-- Name: itemprecobase; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.itemprecobase (
    cdprecobase character varying(2) NOT NULL,
    cdproduto character varying(10) NOT NULL,
    nrturno character varying(2) NOT NULL,
    vriteprebase double precision NOT NULL,
    vrpagomaoobra double precision NOT NULL
);


--
-- Name: itorcamobra; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.itorcamobra (
    cdfilial character varying(4) NOT NULL,
    nrorcaevento character varying(10) NOT NULL,
    nrseqorcaeve character(2) NOT NULL,
    nrturno character varying(2) NOT NULL,
    cdproduto character varying(10) NOT NULL,
    qtprodmobra double precision NOT NULL,
    vrcobrmobra double precision,
    vrpagomobra double precision,
    vrorigmobraorca double precision,
    vrorigpagmobra double precision,
    cdgrtotaprod character varying(3),
    idmobraextra character(1) NOT NULL,
    CONSTRAINT itorcamobra_idmobraextra_check CHECK ((idmobraextra = ANY (ARRAY['N'::bpchar, 'S'::bpchar])))
);


--
-- Name: orcaevento; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.orcaevento (
    cdfilial character varying(4) NOT NULL,
    nrorcaevento character varying(10) NOT NULL,
    nrseqorcaeve character(2) NOT NULL,
    cdcliente character varying(21) NOT NULL,
    cdvendedor character varying(4) NOT NULL,
    cdtipoevento character varying(3) NOT NULL,
    idsituorceve character varying(1) NOT NULL,
    dtevento timestamp(0) without time zone NOT NULL,
    dtinclorceve timestamp(0) without time zone NOT NULL,
    cdprebamobra character varying(2) NOT NULL
);


--
-- Name: precobase; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.precobase (
    cdprecobase character varying(2) NOT NULL,
    dsprecobase character varying(40) NOT NULL
);


--
-- Name: produto; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.produto (
    cdproduto character varying(10) NOT NULL,
    cdarvprod character varying(20) NOT NULL,
    nmproduto character varying(50) NOT NULL,
    cdprodesto character varying(10),
    sgunidade character varying(10),
    cdnvproduto character varying(1),
    cdgrtotaprod character varying(3)
);


--
-- Name: tipoevento; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.tipoevento (
    cdtipoevento character varying(3) NOT NULL,
    nmtipoevento character varying(30) NOT NULL
);


--
-- Name: turno; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.turno (
    nrturno character varying(2) NOT NULL,
    dsturno character varying(20) NOT NULL
);


--
-- Name: vendedor; Type: TABLE; Schema: public; Owner: -
--

CREATE TABLE public.vendedor (
    cdvendedor character varying(4) NOT NULL,
    nmfanven character varying(50) NOT NULL,
    nmvendedor character varying(60) NOT NULL
);


--
-- Data for Name: alocamobra; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.alocamobra VALUES
	(1, '0001', '0000001001', '02', '3', '0007002', 'Fábio Monteiro Carvalho'),
	(2, '0001', '0000001001', '02', '3', '0007002', 'José Alves'),
	(3, '0001', '0000001001', '02', '3', '0007002', 'Lucas Lopes Pereira'),
	(4, '0003', '0000001003', '01', '3', '0007017', 'Simone Moreira Santos'),
	(5, '0003', '0000001003', '01', '3', '0007017', 'Aline Barbosa Correia'),
	(6, '0003', '0000001003', '01', '3', '0007017', 'Tatiana Martins Machado'),
	(7, '0003', '0000001003', '01', '2', '0007002', 'Otávio Martins'),
	(8, '0003', '0000001003', '01', '2', '0007002', 'João Nascimento Vieira'),
	(9, '0003', '0000001003', '01', '2', '0007002', 'Sônia Dias'),
	(10, '0003', '0000001003', '01', '2', '0007009', 'Paulo Cardoso'),
	(11, '0003', '0000001003', '01', '2', '0007009', 'Lucas Freitas'),
	(12, '0003', '0000001003', '01', '2', '0007009', 'Simone Costa Cardoso'),
	(13, '0003', '0000001003', '01', '2', '0007010', 'Cláudia Cavalcanti Gomes'),
	(14, '0003', '0000001003', '01', '2', '0007010', 'Marcos Santana'),
	(15, '0001', '0000001002', '01', '1', '0007018', 'Simone Silva Alves'),
	(16, '0001', '0000001002', '01', '3', '0007005', 'Simone Ferreira'),
	(17, '0001', '0000001002', '01', '3', '0007005', 'Sônia Vieira'),
	(18, '0001', '0000001002', '01', '3', '0007005', 'Beatriz Oliveira'),
	(19, '0001', '0000001002', '01', '2', '0007017', 'Rodrigo Barbosa Santana'),
	(20, '0002', '0000001001', '01', '2', '0007005', 'Camila Vieira');


--
-- Data for Name: cliente; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.cliente VALUES
	('100001', '81773679000153', 'Cerimonial Costa', 'Cerimonial Costa Eireli', 'J'),
	('100002', '08737592220', 'Camila Rocha', 'Camila Rocha', 'F'),
	('100003', '13847373000144', 'Hotel Estrela', 'Hotel Estrela Eventos Ltda', 'J'),
	('100004', '91095307541', 'Letícia Nascimento', 'Letícia Nascimento', 'F'),
	('100005', '37844188000164', 'Espaço Freitas', 'Espaço Freitas ME', 'J'),
	('100006', '56351378656', 'Vinícius Gonçalves Ramos', 'Vinícius Gonçalves Ramos', 'F'),
	('100007', '47764151190', 'Márcio Teixeira Ferreira', 'Márcio Teixeira Ferreira', 'F'),
	('100008', '07286131150', 'Thiago Almeida Ferreira', 'Thiago Almeida Ferreira', 'F'),
	('100009', '16588749000131', 'Espaço Brandão', 'Espaço Brandão Eventos ME', 'J'),
	('100010', '01394727000163', 'Produções Lopes', 'Produções Lopes Eventos ME', 'J'),
	('100011', '67560657699', 'Juliana Barbosa', 'Juliana Barbosa', 'F'),
	('100012', '52624977805', 'Sônia Barbosa Santana', 'Sônia Barbosa Santana', 'F'),
	('100013', '11733256000124', 'Clube Soares', 'Clube Soares Eventos ME', 'J'),
	('100014', '52939441000157', 'Casa de Festas Bela Vista', 'Casa de Festas Bela Vista Eventos Ltda', 'J'),
	('100015', '21762612917', 'Patrícia Santos', 'Patrícia Santos', 'F'),
	('100016', '66166195915', 'Ana Pereira Lima', 'Ana Pereira Lima', 'F'),
	('100017', '55062353807', 'Marcos Fernandes', 'Marcos Fernandes', 'F'),
	('100018', '33807120947', 'Aline Correia', 'Aline Correia', 'F'),
	('100019', '64725959847', 'Tatiana Ferreira', 'Tatiana Ferreira', 'F'),
	('100020', '11425265000158', 'Hotel Souza', 'Hotel Souza Ltda', 'J'),
	('100021', '61532888554', 'Gabriela Souza Alves', 'Gabriela Souza Alves', 'F'),
	('100022', '10170038408', 'Fernanda Cavalcanti Souza', 'Fernanda Cavalcanti Souza', 'F'),
	('100023', '60682799000175', 'Clube Primavera', 'Clube Primavera S.A.', 'J'),
	('100024', '43221347260', 'Vinícius Dias Gonçalves', 'Vinícius Dias Gonçalves', 'F'),
	('100025', '66837826000118', 'Salão Lopes', 'Salão Lopes S.A.', 'J'),
	('100026', '06786616000116', 'Buffet Jardim', 'Buffet Jardim Eventos ME', 'J'),
	('100027', '13379446378', 'Vinícius Monteiro', 'Vinícius Monteiro', 'F'),
	('100028', '75209907000164', 'Espaço Souza', 'Espaço Souza ME', 'J'),
	('100029', '18084572695', 'Patrícia Mendes Rocha', 'Patrícia Mendes Rocha', 'F'),
	('100030', '64164250682', 'Beatriz Cavalcanti', 'Beatriz Cavalcanti', 'F'),
	('100031', '16173024000182', 'Buffet Ferreira', 'Buffet Ferreira Eventos ME', 'J'),
	('100032', '61900149000111', 'Eventos Estrela', 'Eventos Estrela ME', 'J'),
	('100033', '26307640000132', 'Grupo Carvalho', 'Grupo Carvalho Eventos Ltda', 'J'),
	('100034', '87678841000130', 'Grupo Girassol', 'Grupo Girassol S.A.', 'J'),
	('100035', '29362486000190', 'Buffet Souza', 'Buffet Souza ME', 'J'),
	('100036', '09644343000163', 'Recepções Horizonte', 'Recepções Horizonte Ltda', 'J'),
	('100037', '09031633000131', 'Espaço Barbosa', 'Espaço Barbosa Eventos ME', 'J'),
	('100038', '25354770173', 'Eduardo Nascimento Costa', 'Eduardo Nascimento Costa', 'F'),
	('100039', '02941555000163', 'Cerimonial Mirante', 'Cerimonial Mirante Eventos S.A.', 'J'),
	('100040', '11505936000190', 'Grupo Souza', 'Grupo Souza S.A.', 'J');


--
-- Data for Name: contapagarmobra; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.contapagarmobra VALUES
	(1, '0003', '0000001001', '02', '2', '0007006', 'Otávio Gomes Andrade', 115.5, '2027-06-19 00:00:00'),
	(2, '0003', '0000001001', '02', '2', '0007006', 'Fábio Andrade Santana', 115.5, '2027-06-19 00:00:00'),
	(3, '0003', '0000001001', '02', '2', '0007000', 'João Moreira', 132, '2027-06-19 00:00:00'),
	(4, '0003', '0000001001', '02', '2', '0007000', 'Beatriz Araújo Silva', 132, '2027-06-19 00:00:00'),
	(5, '0003', '0000001001', '02', '2', '0007000', 'Juliana Rodrigues', 132, '2027-06-19 00:00:00'),
	(6, '0003', '0000001001', '02', '2', '0007009', 'André Mendes Monteiro', 154, '2027-06-19 00:00:00'),
	(7, '0003', '0000001001', '02', '2', '0007009', 'Márcio Marques Lima', 154, '2027-06-19 00:00:00'),
	(8, '0003', '0000001001', '02', '2', '0007009', 'Letícia Silva', 154, '2027-06-19 00:00:00'),
	(9, '0003', '0000001001', '02', '3', '0007006', 'Fernanda Andrade', 141.75, '2027-06-19 00:00:00'),
	(10, '0003', '0000001001', '02', '3', '0007006', 'Vanessa Brandão Mendes', 141.75, '2027-06-19 00:00:00'),
	(11, '0003', '0000001001', '02', '3', '0007006', 'Cláudia Brandão Lima', 141.75, '2027-06-19 00:00:00'),
	(12, '0003', '0000001001', '02', '1', '0007016', 'Rafael Mendes Araújo', 560, '2027-06-19 00:00:00'),
	(13, '0004', '0000001002', '01', '2', '0007014', 'Vinícius Gonçalves Teixeira', 462, '2027-08-28 00:00:00'),
	(14, '0004', '0000001002', '01', '2', '0007014', 'José Ferreira Gonçalves', 462, '2027-08-28 00:00:00'),
	(15, '0004', '0000001002', '01', '3', '0007017', 'Luciana Mendes Ramos', 648, '2027-08-28 00:00:00'),
	(16, '0004', '0000001002', '01', '3', '0007009', 'Patrícia Moreira', 189, '2027-08-28 00:00:00'),
	(17, '0004', '0000001002', '01', '3', '0007009', 'Bruno Nascimento Araújo', 189, '2027-08-28 00:00:00'),
	(18, '0004', '0000001002', '01', '3', '0007001', 'Vinícius Ferreira Santos', 297, '2027-08-28 00:00:00');


--
-- Data for Name: filial; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.filial VALUES
	('0001', 'Matriz São Paulo'),
	('0002', 'Filial Campinas'),
	('0003', 'Filial Rio de Janeiro'),
	('0004', 'Filial Belo Horizonte');


--
-- Data for Name: itemprecobase; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.itemprecobase VALUES
	('01', '0007000', '1', 180, 120),
	('01', '0007000', '2', 198, 132),
	('01', '0007000', '3', 243, 162),
	('01', '0007001', '1', 320, 220),
	('01', '0007001', '2', 352, 242),
	('01', '0007001', '3', 432, 297),
	('01', '0007002', '1', 150, 100),
	('01', '0007002', '2', 165, 110),
	('01', '0007002', '3', 202.5, 135),
	('01', '0007003', '1', 260, 170),
	('01', '0007003', '2', 286, 187),
	('01', '0007003', '3', 351, 229.5),
	('01', '0007004', '1', 170, 110),
	('01', '0007004', '2', 187, 121),
	('01', '0007004', '3', 229.5, 148.5),
	('01', '0007005', '1', 300, 200),
	('01', '0007005', '2', 330, 220),
	('01', '0007005', '3', 405, 270),
	('01', '0007006', '1', 160, 105),
	('01', '0007006', '2', 176, 115.5),
	('01', '0007006', '3', 216, 141.75),
	('01', '0007007', '1', 280, 185),
	('01', '0007007', '2', 308, 203.5),
	('01', '0007007', '3', 378, 249.75),
	('01', '0007008', '1', 290, 190),
	('01', '0007008', '2', 319, 209),
	('01', '0007009', '1', 210, 140),
	('01', '0007009', '2', 231, 154),
	('01', '0007009', '3', 283.5, 189),
	('01', '0007010', '1', 190, 125),
	('01', '0007010', '2', 209, 137.5),
	('01', '0007010', '3', 256.5, 168.75),
	('01', '0007011', '1', 140, 95),
	('01', '0007011', '2', 154, 104.5),
	('01', '0007011', '3', 189, 128.25),
	('01', '0007012', '1', 350, 240),
	('01', '0007012', '2', 385, 264),
	('01', '0007013', '1', 200, 130),
	('01', '0007013', '2', 220, 143),
	('01', '0007014', '1', 600, 420),
	('01', '0007014', '2', 660, 462),
	('01', '0007014', '3', 810, 567),
	('01', '0007015', '1', 900, 650),
	('01', '0007015', '2', 990, 715),
	('01', '0007015', '3', 1215, 877.5),
	('01', '0007016', '1', 800, 560),
	('01', '0007016', '2', 880, 616),
	('01', '0007016', '3', 1080, 756),
	('01', '0007017', '1', 700, 480),
	('01', '0007017', '2', 770, 528),
	('01', '0007017', '3', 945, 648),
	('01', '0007018', '1', 170, 110),
	('01', '0007018', '2', 187, 121),
	('01', '0007019', '1', 450, 310),
	('01', '0007019', '2', 495, 341),
	('02', '0007000', '1', 207, 120),
	('02', '0007000', '2', 227.7, 132),
	('02', '0007000', '3', 279.45, 162),
	('02', '0007001', '1', 368, 220),
	('02', '0007001', '2', 404.8, 242),
	('02', '0007001', '3', 496.8, 297),
	('02', '0007002', '1', 172.5, 100),
	('02', '0007002', '2', 189.75, 110),
	('02', '0007002', '3', 232.88, 135),
	('02', '0007003', '1', 299, 170),
	('02', '0007003', '2', 328.9, 187),
	('02', '0007003', '3', 403.65, 229.5),
	('02', '0007004', '1', 195.5, 110),
	('02', '0007004', '2', 215.05, 121),
	('02', '0007004', '3', 263.92, 148.5),
	('02', '0007005', '1', 345, 200),
	('02', '0007005', '2', 379.5, 220),
	('02', '0007005', '3', 465.75, 270),
	('02', '0007006', '1', 184, 105),
	('02', '0007006', '2', 202.4, 115.5),
	('02', '0007006', '3', 248.4, 141.75),
	('02', '0007007', '1', 322, 185),
	('02', '0007007', '2', 354.2, 203.5),
	('02', '0007007', '3', 434.7, 249.75),
	('02', '0007008', '1', 333.5, 190),
	('02', '0007008', '2', 366.85, 209),
	('02', '0007009', '1', 241.5, 140),
	('02', '0007009', '2', 265.65, 154),
	('02', '0007009', '3', 326.02, 189),
	('02', '0007010', '1', 218.5, 125),
	('02', '0007010', '2', 240.35, 137.5),
	('02', '0007010', '3', 294.97, 168.75),
	('02', '0007011', '1', 161, 95),
	('02', '0007011', '2', 177.1, 104.5),
	('02', '0007011', '3', 217.35, 128.25),
	('02', '0007012', '1', 402.5, 240),
	('02', '0007012', '2', 442.75, 264),
	('02', '0007013', '1', 230, 130),
	('02', '0007013', '2', 253, 143),
	('02', '0007014', '1', 690, 420),
	('02', '0007014', '2', 759, 462),
	('02', '0007014', '3', 931.5, 567),
	('02', '0007015', '1', 1035, 650),
	('02', '0007015', '2', 1138.5, 715),
	('02', '0007015', '3', 1397.25, 877.5);
INSERT INTO public.itemprecobase VALUES
	('02', '0007016', '1', 920, 560),
	('02', '0007016', '2', 1012, 616),
	('02', '0007016', '3', 1242, 756),
	('02', '0007017', '1', 805, 480),
	('02', '0007017', '2', 885.5, 528),
	('02', '0007017', '3', 1086.75, 648),
	('02', '0007018', '1', 195.5, 110),
	('02', '0007018', '2', 215.05, 121),
	('02', '0007019', '1', 517.5, 310),
	('02', '0007019', '2', 569.25, 341),
	('03', '0007000', '1', 165.6, 120),
	('03', '0007000', '2', 182.16, 132),
	('03', '0007000', '3', 223.56, 162),
	('03', '0007001', '1', 294.4, 220),
	('03', '0007001', '2', 323.84, 242),
	('03', '0007001', '3', 397.44, 297),
	('03', '0007002', '1', 138, 100),
	('03', '0007002', '2', 151.8, 110),
	('03', '0007002', '3', 186.3, 135),
	('03', '0007003', '1', 239.2, 170),
	('03', '0007003', '2', 263.12, 187),
	('03', '0007003', '3', 322.92, 229.5),
	('03', '0007004', '1', 156.4, 110),
	('03', '0007004', '2', 172.04, 121),
	('03', '0007004', '3', 211.14, 148.5),
	('03', '0007005', '1', 276, 200),
	('03', '0007005', '2', 303.6, 220),
	('03', '0007005', '3', 372.6, 270),
	('03', '0007006', '1', 147.2, 105),
	('03', '0007006', '2', 161.92, 115.5),
	('03', '0007006', '3', 198.72, 141.75),
	('03', '0007007', '1', 257.6, 185),
	('03', '0007007', '2', 283.36, 203.5),
	('03', '0007007', '3', 347.76, 249.75),
	('03', '0007008', '1', 266.8, 190),
	('03', '0007008', '2', 293.48, 209),
	('03', '0007009', '1', 193.2, 140),
	('03', '0007009', '2', 212.52, 154),
	('03', '0007009', '3', 260.82, 189),
	('03', '0007010', '1', 174.8, 125),
	('03', '0007010', '2', 192.28, 137.5),
	('03', '0007010', '3', 235.98, 168.75),
	('03', '0007011', '1', 128.8, 95),
	('03', '0007011', '2', 141.68, 104.5),
	('03', '0007011', '3', 173.88, 128.25),
	('03', '0007012', '1', 322, 240),
	('03', '0007012', '2', 354.2, 264),
	('03', '0007013', '1', 184, 130),
	('03', '0007013', '2', 202.4, 143),
	('03', '0007014', '1', 552, 420),
	('03', '0007014', '2', 607.2, 462),
	('03', '0007014', '3', 745.2, 567),
	('03', '0007015', '1', 828, 650),
	('03', '0007015', '2', 910.8, 715),
	('03', '0007015', '3', 1117.8, 877.5),
	('03', '0007016', '1', 736, 560),
	('03', '0007016', '2', 809.6, 616),
	('03', '0007016', '3', 993.6, 756),
	('03', '0007017', '1', 644, 480),
	('03', '0007017', '2', 708.4, 528),
	('03', '0007017', '3', 869.4, 648),
	('03', '0007018', '1', 156.4, 110),
	('03', '0007018', '2', 172.04, 121),
	('03', '0007019', '1', 414, 310),
	('03', '0007019', '2', 455.4, 341);


--
-- Data for Name: itorcamobra; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.itorcamobra VALUES
	('0003', '0000001001', '01', '1', '0007003', 6, 299, 170, 299, 170, 'MOB', 'N'),
	('0003', '0000001001', '01', '2', '0007013', 18, 253, 143, 253, 143, 'MOB', 'N'),
	('0003', '0000001001', '01', '2', '0007000', 2.5, 227.7, 132, 227.7, 132, 'MOB', 'N'),
	('0003', '0000001001', '01', '1', '0007002', 9, 172.5, 100, 172.5, 100, 'MOB', 'N'),
	('0003', '0000001001', '01', '2', '0007001', 7, 404.8, 242, 404.8, 242, 'MOB', 'S'),
	('0003', '0000001001', '02', '2', '0007006', 15, 161.92, 115.5, 161.92, 115.5, 'MOB', 'N'),
	('0003', '0000001001', '02', '2', '0007000', 9, 182.16, 132, 182.16, 132, 'MOB', 'N'),
	('0003', '0000001001', '02', '2', '0007009', 2, 212.52, 154, 212.52, 154, 'MOB', 'N'),
	('0003', '0000001001', '02', '3', '0007006', 6, 198.72, 141.75, 198.72, 141.75, 'MOB', 'N'),
	('0003', '0000001001', '02', '1', '0007016', 17, 736, 560, 736, 560, 'MOB', 'N'),
	('0001', '0000001001', '01', '2', '0007017', 7, 885.5, 528, 885.5, 528, 'MOB', 'N'),
	('0001', '0000001001', '01', '1', '0007005', 8, 345, 200, 345, 200, 'MOB', 'N'),
	('0001', '0000001001', '01', '1', '0007015', 11.5, 1035, 650, 1035, 650, 'MOB', 'N'),
	('0001', '0000001001', '01', '1', '0007017', 11, 805, 480, 805, 480, 'MOB', 'N'),
	('0001', '0000001001', '02', '3', '0007002', 9, 202.5, 135, 202.5, 135, 'MOB', 'N'),
	('0001', '0000001001', '02', '2', '0007019', 7.5, 495, 341, 495, 341, 'MOB', 'N'),
	('0001', '0000001001', '02', '2', '0007012', 7, 385, 264, 385, 264, 'MOB', 'N'),
	('0001', '0000001001', '02', '1', '0007016', 7, 800, 560, 800, 560, 'MOB', 'N'),
	('0003', '0000001002', '01', '1', '0007007', 8, 280, 185, 280, 185, 'MOB', 'N'),
	('0003', '0000001002', '01', '3', '0007003', 10.5, 351, 229.5, 351, 229.5, 'MOB', 'N'),
	('0004', '0000001001', '01', '2', '0007011', 10.5, 154, 104.5, 154, 104.5, 'MOB', 'N'),
	('0004', '0000001001', '01', '3', '0007005', 10, 405, 270, 405, 270, 'MOB', 'N'),
	('0003', '0000001003', '01', '3', '0007017', 13, 1086.75, 648, 1086.75, 648, 'MOB', 'N'),
	('0003', '0000001003', '01', '2', '0007002', 10.5, 189.75, 110, 189.75, 110, 'MOB', 'N'),
	('0003', '0000001003', '01', '2', '0007009', 8, 265.65, 154, 265.65, 154, 'MOB', 'N'),
	('0003', '0000001003', '01', '2', '0007010', 12, 240.35, 137.5, 240.35, 137.5, 'MOB', 'S'),
	('0001', '0000001002', '01', '1', '0007018', 9, 195.5, 110, 195.5, 110, 'MOB', 'N'),
	('0001', '0000001002', '01', '3', '0007005', 16, 465.75, 270, 465.75, 270, 'MOB', 'N'),
	('0001', '0000001002', '01', '2', '0007002', 12, 189.75, 110, 189.75, 110, 'MOB', 'N'),
	('0001', '0000001002', '01', '2', '0007017', 7, 885.5, 528, 885.5, 528, 'MOB', 'N'),
	('0001', '0000001002', '01', '1', '0007015', 12.5, 1035, 650, 1035, 650, 'MOB', 'N'),
	('0001', '0000001002', '01', '2', '0007013', 11, 253, 143, 253, 143, 'MOB', 'S'),
	('0001', '0000001002', '01', '1', '0007016', 10, 920, 560, 920, 560, 'MOB', 'S'),
	('0002', '0000001001', '01', '2', '0007005', 10, 379.5, 220, 379.5, 220, 'MOB', 'N'),
	('0002', '0000001001', '01', '2', '0007011', 10, 177.1, 104.5, 177.1, 104.5, 'MOB', 'N'),
	('0002', '0000001002', '01', '1', '0007008', 17, 290, 190, 290, 190, 'MOB', 'N'),
	('0002', '0000001002', '01', '1', '0007014', 12, 600, 420, 600, 420, 'MOB', 'N'),
	('0002', '0000001002', '01', '1', '0007010', 19, 190, 125, 190, 125, 'MOB', 'S'),
	('0002', '0000001002', '01', '3', '0007000', 7, 243, 162, 243, 162, 'MOB', 'S'),
	('0001', '0000001003', '01', '2', '0007014', 1.5, 607.2, 462, 607.2, 462, 'MOB', 'N'),
	('0001', '0000001003', '01', '2', '0007011', 11, 141.68, 104.5, 141.68, 104.5, 'MOB', 'N'),
	('0001', '0000001003', '01', '1', '0007019', 13, 414, 310, 414, 310, 'MOB', 'S'),
	('0004', '0000001002', '01', '2', '0007014', 7, 759, 462, 759, 462, 'MOB', 'N'),
	('0004', '0000001002', '01', '3', '0007017', 3, 1086.75, 648, 1086.75, 648, 'MOB', 'N'),
	('0004', '0000001002', '01', '3', '0007009', 7, 326.02, 189, 326.02, 189, 'MOB', 'S'),
	('0004', '0000001002', '01', '3', '0007001', 7, 496.8, 297, 496.8, 297, 'MOB', 'S');


--
-- Data for Name: orcaevento; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.orcaevento VALUES
	('0003', '0000001001', '01', '100032', '0003', '011', 'C', '2027-06-17 00:00:00', '2027-04-09 16:26:34', '02'),
	('0003', '0000001001', '02', '100032', '0003', '011', '6', '2027-06-17 00:00:00', '2027-06-06 15:35:30', '03'),
	('0001', '0000001001', '01', '100019', '0012', '007', 'C', '2027-07-31 00:00:00', '2027-07-18 12:25:39', '02'),
	('0001', '0000001001', '02', '100019', '0012', '007', '2', '2027-07-31 00:00:00', '2027-01-15 09:29:04', '01'),
	('0003', '0000001002', '01', '100010', '0005', '006', '1', '2026-12-11 00:00:00', '2026-11-04 11:01:24', '01'),
	('0004', '0000001001', '01', '100039', '0002', '010', '1', '2026-11-10 00:00:00', '2026-07-18 15:59:27', '01'),
	('0003', '0000001003', '01', '100039', '0012', '006', '2', '2026-11-07 00:00:00', '2026-09-05 11:36:10', '02'),
	('0001', '0000001002', '01', '100032', '0009', '004', '2', '2027-02-11 00:00:00', '2026-09-17 08:44:56', '02'),
	('0002', '0000001001', '01', '100022', '0002', '005', '2', '2027-07-29 00:00:00', '2027-01-24 10:55:54', '02'),
	('0002', '0000001002', '01', '100001', '0010', '012', '1', '2026-04-14 00:00:00', '2026-03-24 17:03:49', '01'),
	('0001', '0000001003', '01', '100034', '0003', '002', '2', '2026-04-14 00:00:00', '2026-01-23 11:56:29', '03'),
	('0004', '0000001002', '01', '100025', '0009', '002', '6', '2027-08-26 00:00:00', '2027-04-19 18:02:44', '02');


--
-- Data for Name: precobase; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.precobase VALUES
	('01', 'Tabela Padrão'),
	('02', 'Tabela Especial'),
	('03', 'Tabela Corporativa');


--
-- Data for Name: produto; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.produto VALUES
	('0007000', '01010001', 'Garçom', '0007000', 'PROF', '3', 'MOB'),
	('0007001', '01010002', 'Maître', '0007001', 'PROF', '3', 'MOB'),
	('0007002', '01010003', 'Copeira', '0007002', 'PROF', '3', 'MOB'),
	('0007003', '01010004', 'Barman', '0007003', 'PROF', '3', 'MOB'),
	('0007004', '01010005', 'Recepcionista', '0007004', 'PROF', '3', 'MOB'),
	('0007005', '01020001', 'Cozinheiro', '0007005', 'PROF', '3', 'MOB'),
	('0007006', '01020002', 'Auxiliar de Cozinha', '0007006', 'PROF', '3', 'MOB'),
	('0007007', '01020003', 'Churrasqueiro', '0007007', 'PROF', '3', 'MOB'),
	('0007008', '01020004', 'Confeiteiro', '0007008', 'PROF', '3', 'MOB'),
	('0007009', '01030001', 'Segurança', '0007009', 'PROF', '3', 'MOB'),
	('0007010', '01030002', 'Manobrista', '0007010', 'PROF', '3', 'MOB'),
	('0007011', '01030003', 'Auxiliar de Limpeza', '0007011', 'PROF', '3', 'MOB'),
	('0007012', '01030004', 'Eletricista', '0007012', 'PROF', '3', 'MOB'),
	('0007013', '01030005', 'Montador', '0007013', 'PROF', '3', 'MOB'),
	('0007014', '01040001', 'Mestre de Cerimônias', '0007014', 'PROF', '3', 'MOB'),
	('0007015', '01040002', 'Fotógrafo', '0007015', 'PROF', '3', 'MOB'),
	('0007016', '01040003', 'DJ', '0007016', 'PROF', '3', 'MOB'),
	('0007017', '01040004', 'Músico', '0007017', 'PROF', '3', 'MOB'),
	('0007018', '01040005', 'Monitor Infantil', '0007018', 'PROF', '3', 'MOB'),
	('0007019', '01040006', 'Decorador', '0007019', 'PROF', '3', 'MOB');


--
-- Data for Name: tipoevento; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.tipoevento VALUES
	('001', 'Casamento'),
	('002', 'Aniversário'),
	('003', 'Formatura'),
	('004', 'Evento Corporativo'),
	('005', 'Bodas'),
	('006', 'Batizado'),
	('007', 'Confraternização'),
	('008', 'Congresso'),
	('009', 'Coquetel'),
	('010', 'Festa Infantil'),
	('011', 'Chá de Bebê'),
	('012', 'Festa de Debutante');


--
-- Data for Name: turno; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.turno VALUES
	('1', 'Manhã'),
	('2', 'Tarde'),
	('3', 'Noite');


--
-- Data for Name: vendedor; Type: TABLE DATA; Schema: public; Owner: -
--

INSERT INTO public.vendedor VALUES
	('0001', 'Paulo Oliveira', 'Paulo Brandão Oliveira'),
	('0002', 'Vanessa Almeida', 'Vanessa Silva Almeida'),
	('0003', 'Ana Teixeira', 'Ana Santana Teixeira'),
	('0004', 'Lucas Pereira', 'Lucas Ramos Pereira'),
	('0005', 'Patrícia Santana', 'Patrícia Dias Santana'),
	('0006', 'Antônio Brandão', 'Antônio Andrade Brandão'),
	('0007', 'Larissa Mendes', 'Larissa Lima Mendes'),
	('0008', 'Carlos Correia', 'Carlos Silva Correia'),
	('0009', 'Márcio Mendes', 'Márcio Araújo Mendes'),
	('0010', 'Ana Teixeira', 'Ana Nunes Teixeira'),
	('0011', 'Cláudia Freitas', 'Cláudia Martins Freitas'),
	('0012', 'Rodrigo Costa', 'Rodrigo Ramos Costa');


--
-- Name: alocamobra alocamobra_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.alocamobra
    ADD CONSTRAINT alocamobra_pkey PRIMARY KEY (nralocacao);


--
-- Name: cliente cliente_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.cliente
    ADD CONSTRAINT cliente_pkey PRIMARY KEY (cdcliente);


--
-- Name: contapagarmobra contapagarmobra_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.contapagarmobra
    ADD CONSTRAINT contapagarmobra_pkey PRIMARY KEY (nrcontapagar);


--
-- Name: filial filial_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.filial
    ADD CONSTRAINT filial_pkey PRIMARY KEY (cdfilial);


--
-- Name: itemprecobase itemprecobase_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itemprecobase
    ADD CONSTRAINT itemprecobase_pkey PRIMARY KEY (cdprecobase, cdproduto, nrturno);


--
-- Name: itorcamobra itorcamobra_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itorcamobra
    ADD CONSTRAINT itorcamobra_pkey PRIMARY KEY (cdfilial, nrorcaevento, nrseqorcaeve, nrturno, cdproduto);


--
-- Name: orcaevento orcaevento_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orcaevento
    ADD CONSTRAINT orcaevento_pkey PRIMARY KEY (cdfilial, nrorcaevento, nrseqorcaeve);


--
-- Name: precobase precobase_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.precobase
    ADD CONSTRAINT precobase_pkey PRIMARY KEY (cdprecobase);


--
-- Name: produto produto_cdarvprod_key; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.produto
    ADD CONSTRAINT produto_cdarvprod_key UNIQUE (cdarvprod);


--
-- Name: produto produto_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.produto
    ADD CONSTRAINT produto_pkey PRIMARY KEY (cdproduto);


--
-- Name: tipoevento tipoevento_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.tipoevento
    ADD CONSTRAINT tipoevento_pkey PRIMARY KEY (cdtipoevento);


--
-- Name: turno turno_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.turno
    ADD CONSTRAINT turno_pkey PRIMARY KEY (nrturno);


--
-- Name: vendedor vendedor_pkey; Type: CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.vendedor
    ADD CONSTRAINT vendedor_pkey PRIMARY KEY (cdvendedor);


--
-- Name: alocamobra_row; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX alocamobra_row ON public.alocamobra USING btree (cdfilial, nrorcaevento, nrseqorcaeve, cdproduto, nrturno);


--
-- Name: cliente_nmfantclie; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX cliente_nmfantclie ON public.cliente USING btree (nmfantclie);


--
-- Name: contapagarmobra_row; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX contapagarmobra_row ON public.contapagarmobra USING btree (cdfilial, nrorcaevento, nrseqorcaeve, nrturno, cdproduto);


--
-- Name: orcaevento_dtevento; Type: INDEX; Schema: public; Owner: -
--

CREATE INDEX orcaevento_dtevento ON public.orcaevento USING btree (cdfilial, dtevento);


--
-- Name: alocamobra alocamobra_cdfilial_nrorcaevento_nrseqorcaeve_nrturno_cdpr_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.alocamobra
    ADD CONSTRAINT alocamobra_cdfilial_nrorcaevento_nrseqorcaeve_nrturno_cdpr_fkey FOREIGN KEY (cdfilial, nrorcaevento, nrseqorcaeve, nrturno, cdproduto) REFERENCES public.itorcamobra(cdfilial, nrorcaevento, nrseqorcaeve, nrturno, cdproduto);


--
-- Name: contapagarmobra contapagarmobra_cdfilial_nrorcaevento_nrseqorcaeve_nrturno_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.contapagarmobra
    ADD CONSTRAINT contapagarmobra_cdfilial_nrorcaevento_nrseqorcaeve_nrturno_fkey FOREIGN KEY (cdfilial, nrorcaevento, nrseqorcaeve, nrturno, cdproduto) REFERENCES public.itorcamobra(cdfilial, nrorcaevento, nrseqorcaeve, nrturno, cdproduto);


--
-- Name: itemprecobase itemprecobase_cdprecobase_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itemprecobase
    ADD CONSTRAINT itemprecobase_cdprecobase_fkey FOREIGN KEY (cdprecobase) REFERENCES public.precobase(cdprecobase);


--
-- Name: itemprecobase itemprecobase_cdproduto_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itemprecobase
    ADD CONSTRAINT itemprecobase_cdproduto_fkey FOREIGN KEY (cdproduto) REFERENCES public.produto(cdproduto);


--
-- Name: itemprecobase itemprecobase_nrturno_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itemprecobase
    ADD CONSTRAINT itemprecobase_nrturno_fkey FOREIGN KEY (nrturno) REFERENCES public.turno(nrturno);


--
-- Name: itorcamobra itorcamobra_cdfilial_nrorcaevento_nrseqorcaeve_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itorcamobra
    ADD CONSTRAINT itorcamobra_cdfilial_nrorcaevento_nrseqorcaeve_fkey FOREIGN KEY (cdfilial, nrorcaevento, nrseqorcaeve) REFERENCES public.orcaevento(cdfilial, nrorcaevento, nrseqorcaeve);


--
-- Name: itorcamobra itorcamobra_cdproduto_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itorcamobra
    ADD CONSTRAINT itorcamobra_cdproduto_fkey FOREIGN KEY (cdproduto) REFERENCES public.produto(cdproduto);


--
-- Name: itorcamobra itorcamobra_nrturno_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.itorcamobra
    ADD CONSTRAINT itorcamobra_nrturno_fkey FOREIGN KEY (nrturno) REFERENCES public.turno(nrturno);


--
-- Name: orcaevento orcaevento_cdcliente_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orcaevento
    ADD CONSTRAINT orcaevento_cdcliente_fkey FOREIGN KEY (cdcliente) REFERENCES public.cliente(cdcliente);


--
-- Name: orcaevento orcaevento_cdfilial_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orcaevento
    ADD CONSTRAINT orcaevento_cdfilial_fkey FOREIGN KEY (cdfilial) REFERENCES public.filial(cdfilial);


--
-- Name: orcaevento orcaevento_cdprebamobra_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orcaevento
    ADD CONSTRAINT orcaevento_cdprebamobra_fkey FOREIGN KEY (cdprebamobra) REFERENCES public.precobase(cdprecobase);


--
-- Name: orcaevento orcaevento_cdtipoevento_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orcaevento
    ADD CONSTRAINT orcaevento_cdtipoevento_fkey FOREIGN KEY (cdtipoevento) REFERENCES public.tipoevento(cdtipoevento);


--
-- Name: orcaevento orcaevento_cdvendedor_fkey; Type: FK CONSTRAINT; Schema: public; Owner: -
--

ALTER TABLE ONLY public.orcaevento
    ADD CONSTRAINT orcaevento_cdvendedor_fkey FOREIGN KEY (cdvendedor) REFERENCES public.vendedor(cdvendedor);


--
-- PostgreSQL database dump complete
--


